#pragma once

#include "recorderbufferinfo.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The RTT buffer-channel dialog: the target's five RTT up buffers, the variable the recorder
// block copies into each and the data time base; a double click on a variable cell chooses
// another variable. The shell keeps one dialog for the whole run, fills it from the target
// before each use and writes what ReadBufferChannels gives back into the target.
//
// Rows that did not come from the target are never to be written back: OK is enabled only
// while the rows show a successful fill. MarkStale (the shell calls it when reading the target
// failed) disables it until the next fill. GUI thread only.
class BuffersetDlg : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        COL_CHANNEL = 0,
        COL_SIZE = 1,
        COL_NAME = 2,
        COL_VAR = 3,
        COL_ADDR = 4,
        COL_WIDTH = 5,
        COL_MAX = 6
    };
    static constexpr int CHANNEL_ROWS = 5;

    explicit BuffersetDlg(QWidget *parent = nullptr);
    ~BuffersetDlg() override;

    // Shows the configuration; OK is enabled when it lists at least one buffer.
    void FillBufferChannels(const RecorderBufferInfo &info);
    // The rows no longer show the target: OK is disabled until the next fill.
    void MarkStale();
    bool IsStale() const { return m_stale; }
    // The rows with a variable and the time base; true when at least one row has a variable.
    bool ReadBufferChannels(RecorderBufferInfo &info) const;
    static bool FindBufferChannel(const RecorderBufferInfo &info, int channel, RttChannelDesc &desc);

public slots:
    void onBufferDoubleClicked(QTreeWidgetItem *item, int column);
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    bool m_stale = true;
    QLabel *labelTip = nullptr;
    QTreeWidget *treeBuffer = nullptr;
    QLineEdit *editTimeBase = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
