#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The editor of a dynamic-RTT variable name cell: a frameless line edit (the focus proxy)
// and a square "..." button that asks for the point chooser. A Tab in the line edit is
// reported and passed on.
class DynRttNameEditor : public QWidget
{
    Q_OBJECT

public:
    explicit DynRttNameEditor(QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &text);
    QLineEdit *LineEdit() const { return m_edit; }
    QToolButton *Button() const { return m_button; }

signals:
    void selectClicked();
    void tabPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
};
