#pragma once

#include <QCheckBox>
#include <QMainWindow>
#include <QPointer>

// One tab page: a bare main window without a central widget whose docks hold the data windows
// placed on the page. It owns the check box of its tab, which tells whether the page is active.
class MWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MWindow(QWidget *parent = nullptr);
    ~MWindow() override;

    QCheckBox *CheckBox() const { return m_checkBox; }
    void SetCheckBox(QCheckBox *box) { m_checkBox = box; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool LeavesADockOut() const;

    // The tab bar holds the box while the page is a tab (and deletes it when it goes first).
    QPointer<QCheckBox> m_checkBox;
};
