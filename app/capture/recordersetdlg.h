#pragma once

#include "recorderbufferinfo.h"
#include "recorderparam.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The settings dialog of a recorder window: the time base and the post-trigger count, the one
// trigger condition and the five channel rows (one per target buffer). The caller fills it
// with a copy of the window's settings and the buffers the target reports, runs it through the
// prompter and, when it was accepted, collects it into the copy.
//
// Rows of buffers the report does not offer are disabled and cannot be edited, but a channel
// configured on such a buffer keeps its row (the report of a target that cannot be reached
// is empty), so collecting gives it back unchanged. OK checks the numbers and the condition
// first and stays open with a message when they cannot be taken. GUI thread only.
class RecordersetDlg : public QDialog
{
    Q_OBJECT

public:
    enum RecColumn {
        REC_CHANNEL = 0,
        REC_SIZE = 1,
        REC_NAME = 2,
        REC_ADDR = 3,
        REC_WIDTH = 4,
        REC_PRE = 5,
        REC_POST = 6,
        REC_COLOR = 7
    };
    static constexpr int CHANNEL_ROWS = 5;

    explicit RecordersetDlg(QWidget *parent = nullptr);
    ~RecordersetDlg() override;

    void fillRecorderSettings(const RecorderParam &param, const RecorderBufferInfo &buffers);
    // Replaces the condition (exactly one, from the condition row), the channels (every row
    // with a variable, disabled ones too), the time base and the post-trigger count. Always
    // true.
    bool collectRecorderSettings(RecorderParam &param);
    // The first reason why the content cannot be taken, "" when it can.
    QString CheckSettings() const;

public slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void onCondDoubleClicked(QTreeWidgetItem *item, int column);
    void onRecDoubleClicked(QTreeWidgetItem *item, int column);

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
    // Columns 5 and 6 from the buffer size, the width and the post-trigger count.
    void ShowCounts(QTreeWidgetItem *row, quint32 width);

    QTabWidget *tabWidget = nullptr;
    QLineEdit *editTimeBase = nullptr;
    QLineEdit *editPostNum = nullptr;
    QTreeWidget *treeCond = nullptr;
    QTreeWidget *treeRec = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
