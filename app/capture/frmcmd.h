#pragma once

#include "consoleline.h"
#include "consoleparam.h"
#include "mywidget.h"
#include "varsamples.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

class MyTextEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QToolButton;
class SyncFileWriter;
class TableVarView;
class VarDef;

// The command console (form type 4, the RTT terminal): shows the text the target writes to its
// RTT channel 0 and sends command lines, either down that channel or to the local interpreter
// (runLocalCommand) that reads and writes variables and memory. Lines also come from the UDP
// command port, the ticket runner's command action, the MCP tools and the main window's
// one-off reads.
//
// The received lines are kept in a numbered history (at most HISTORY_LIMIT, sequence numbers
// never reused) that other threads may read (ReadConsoleLines): it is the only state guarded
// by a lock. Everything else runs on the GUI thread.
//
// File sync: the lines (errors excepted) are mirrored into the sync file by SyncFileWriter.
// The user switches it on with the check box, the path box or the file chooser. A project's
// settings (SetConsoleParam) show the sync file but start the sync only when its path lies in
// the project's folder or the user confirmed that path in this run; otherwise the user is
// asked, and a refusal leaves the sync off.
class FrmCmd : public MyWidget
{
    Q_OBJECT

public:
    static constexpr int HISTORY_LIMIT = 1000;
    static constexpr int VIEW_BLOCK_LIMIT = 1000;

    explicit FrmCmd(QWidget *parent = nullptr);
    ~FrmCmd() override;

    // Shows one line of a ConsoleLineKind (see the class comment for the history of kind 0).
    void AppendConsoleLine(const QString &text, int kind);
    // The history lines numbered above afterSeq, oldest first, at most max(limit, 1);
    // truncated when more remain. oldestSeq: the first kept number (the next one when the
    // history is empty); latestSeq: the last number given. Any thread.
    QList<ConsoleLine> ReadConsoleLines(quint64 afterSeq, int limit, quint64 &oldestSeq,
                                        quint64 &latestSeq, bool &truncated) const;
    // Empties the view, the input and the history; the numbering goes on.
    void ClearOutput();

    // Executes one command line in the current send mode, showing it and its answer as the
    // send button does, without touching the input box. True when it reached its
    // destination: the local command succeeded, or the line was written down the RTT
    // channel. message: the answer, or why it failed.
    bool ExecuteLine(const QString &line, QString &message);
    // The ticket runner's command action: only while the target's RTT was found at connect
    // (LinkManager::IsConnected), else message says what the link lacks; puts the text into the
    // input box and sends it (a line the user was typing comes back afterwards). The result of
    // the send, as ExecuteLine's.
    bool ExecCommand(const QString &text, QString *message = nullptr);
    // A UDP datagram, decoded as UTF-8, sent from the input box as if typed; the same checks
    // as typed lines apply.
    bool ExecUdpCommand(const QByteArray &bytes);

    // While RTT was found at connect, the channel variable (Ascii, every 10 ms) for the poll
    // list.
    void CollectPollVars(const QList<VarDef *> &vars, QList<VarDef *> &pollVars);
    // The received text chunks of the channel variable, each as one line.
    void OnConsoleValues(const SampleBatch &batch);

    void GetConsoleParam(ConsoleParam &param) const;
    void SetConsoleParam(const ConsoleParam &param);

    // The view's text into a file the user chooses.
    void ExportOutput();
    void UpdatePlaceholder();
    void RetranslateUi() override;

    int SendMode() const { return m_sendMode; }
    QString ChannelName() const { return m_channelName; }
    bool IsAutoScroll() const { return m_autoScroll; }
    bool IsSyncing() const;
    SyncFileWriter *SyncWriter() const { return m_syncWriter; }

public slots:
    void on_comboEncode_activated(int index);
    void on_comboSend_currentIndexChanged(int index);
    void on_checkTStamp_stateChanged(int state);
    void on_checkSync2File_stateChanged(int state);
    void on_editSyncFile_textChanged(const QString &text);
    void on_btnBrowse_clicked();
    void on_btnSend_clicked();
    void ShowOutputMenu(const QPoint &pos);
    void ShowInputMenu(const QPoint &pos);

private:
    void BuildUi();
    // The send of the input box: its text (trimmed, line breaks removed) through
    // ExecuteLine, then the input is cleared and the line goes into its history.
    bool SendInput(QString *message);
    // A line from the ticket runner or the command port, sent from the input box as if typed.
    bool SendFromOutside(const QString &text, QString *message);
    // Why a command cannot go to the target: no link, or a link without RTT.
    static QString NoCommandLinkText();
    // Opens the sync file when sync is on with a path, else closes it.
    void ApplySync();
    // True when the path may be synced without asking: confirmed in this run, or in the
    // project's folder.
    bool IsSyncAllowed(const QString &path) const;
    // The parent of the console's boxes and file choosers.
    QWidget *DialogParent();

    QString m_channelName = QStringLiteral("rtt_channel0");
    bool m_autoScroll = true;
    int m_sendMode = 0;
    QString m_encoding = QStringLiteral("GBK");
    bool m_timeStamp = false;
    bool m_syncToFile = false;
    QString m_syncFilePath;
    SyncFileWriter *m_syncWriter = nullptr;
    // Sync paths the user chose or confirmed in this run.
    QSet<QString> m_confirmedSyncPaths;

    mutable QMutex m_historyMutex;
    QList<ConsoleLine> m_history;  // guarded by m_historyMutex
    quint64 m_nextSeq = 1;         // guarded by m_historyMutex

    // Hidden: its one row, the channel variable, makes the engine read the channel.
    TableVarView *m_tableView = nullptr;
    QTextBrowser *m_textBrowser = nullptr;
    MyTextEdit *m_editSend = nullptr;
    QPushButton *m_btnSend = nullptr;
    QComboBox *m_comboSend = nullptr;
    QSplitter *m_splitter = nullptr;
    QCheckBox *m_checkSync2File = nullptr;
    QLineEdit *m_editSyncFile = nullptr;
    QToolButton *m_btnBrowse = nullptr;
    QCheckBox *m_checkTStamp = nullptr;
    QLabel *m_labelEncode = nullptr;
    QComboBox *m_comboEncode = nullptr;
};
