/*
 * Turns each message into a timestamped, coloured line at the end of a read-only text view. A
 * caller on the widget's own thread writes straight into the view; any other thread leaves its
 * line in the pending list and queues a drain. Both paths insert while holding the lock, so
 * nothing called during an insertion may log back into this widget: the mutex is not recursive.
 */
#include "frmlog.h"

#include <QDateTime>
#include <QGridLayout>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

FrmLog::FrmLog(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_RUN_LOG;
    setObjectName(QStringLiteral("FrmLog"));
    resize(715, 313);

    auto *gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);

    m_editLog = new QTextBrowser(this);
    m_editLog->setObjectName(QStringLiteral("editLog"));
    m_editLog->setReadOnly(true);
    m_editLog->setOpenLinks(false);
    m_editLog->document()->setMaximumBlockCount(MAX_LINES);
    gridLayout->addWidget(m_editLog, 0, 0, 1, 1);

    RetranslateUi();
}

FrmLog::~FrmLog() = default;

void FrmLog::RetranslateUi()
{
    setWindowTitle(tr("Form"));
}

QString FrmLog::LevelText(int type)
{
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    case QtInfoMsg:
        return QStringLiteral("info");
    default:
        return QStringLiteral("debug");
    }
}

QColor FrmLog::LevelColor(int type)
{
    switch (type) {
    case QtWarningMsg:
        return QColor(233, 168, 30);
    case QtCriticalMsg:
    case QtFatalMsg:
        return QColor(255, 0, 0);
    default:
        return QColor(0, 0, 0);
    }
}

void FrmLog::AppendLog(int type, const QString &text)
{
    QMutexLocker lock(&m_logMutex);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // This arg() overload fills all three markers in one pass, so a "%1" inside the message stays
    // as it is.
    Line line{QStringLiteral("[%1] [%2] %3").arg(time, LevelText(type), text), LevelColor(type)};
    if (QThread::currentThread() == thread()) {
        // Waiting lines came first and must precede this one; the drain still queued for them then
        // finds an empty list or newer lines.
        DrainPendingLocked();
        Insert(line);
        return;
    }
    m_pending.append(line);
    if (m_pending.size() > MAX_LINES)
        m_pending.removeFirst();
    // Only the step from empty to one line queues a drain, since one drain takes the whole list.
    if (m_pending.size() == 1)
        QMetaObject::invokeMethod(this, &FrmLog::DrainPending, Qt::QueuedConnection);
}

void FrmLog::DrainPending()
{
    QMutexLocker lock(&m_logMutex);
    DrainPendingLocked();
}

void FrmLog::DrainPendingLocked()
{
    const QList<Line> lines = m_pending;
    m_pending.clear();
    for (const Line &line : lines)
        Insert(line);
}

void FrmLog::Insert(const Line &line)
{
    QScrollBar *bar = m_editLog->verticalScrollBar();
    // Measured before the insertion raises the maximum: a reader who has scrolled up is not pulled
    // down.
    const bool atEnd = bar->value() >= bar->maximum();

    QTextDocument *document = m_editLog->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // A new document already has one empty block, which the first line fills.
    if (!document->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat format;
    format.setForeground(line.color);
    // insertText takes the text as it is: nothing in a message is read as markup.
    cursor.insertText(line.text, format);

    if (atEnd)
        bar->setValue(bar->maximum());
}
