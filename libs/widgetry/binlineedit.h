#pragma once

#include <QLineEdit>

class QPushButton;

// Path editor of the binary file list: takes a typed path, a dropped file or one chosen
// with the "..." button inside the edit.
class BinLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit BinLineEdit(QWidget *parent = nullptr);

signals:
    // A file was chosen with the browse button (emitted before the text is set).
    void pathchanged(QString path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void slotBrowse();

private:
    QPushButton *m_browse = nullptr;
};
