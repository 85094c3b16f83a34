#pragma once

#include "mywidget.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

class QTextBrowser;

// The run log (form type 3): one coloured line "[time] [level] text" per message of the
// program's message handler. Messages are shown as plain text, never read as markup. The view
// keeps the last MAX_LINES paragraphs.
//
// AppendLog may be called from any thread: the log lock orders the lines, and a line from
// another thread is appended by the GUI thread, in arrival order. While the GUI thread is busy
// at most MAX_LINES such lines wait; older ones are dropped, as the view would drop them.
class FrmLog : public MyWidget
{
    Q_OBJECT

public:
    static constexpr int MAX_LINES = 1000;

    explicit FrmLog(QWidget *parent = nullptr);
    ~FrmLog() override;

    // The message type's level text ("debug", "warning", "critical", "fatal", "info"; "debug"
    // for any other value) and colour.
    static QString LevelText(int type);
    static QColor LevelColor(int type);

    void AppendLog(int type, const QString &text);

    QTextBrowser *View() const { return m_editLog; }
    void RetranslateUi() override;

private:
    struct Line
    {
        QString text;
        QColor color;
    };

    void DrainPending();
    void DrainPendingLocked();
    void Insert(const Line &line);

    QTextBrowser *m_editLog = nullptr;
    QMutex m_logMutex;
    QList<Line> m_pending; // guarded by m_logMutex
};
