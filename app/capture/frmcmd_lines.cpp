// The console's lines: the view, the history, sending and receiving.
#include "frmcmd.h"

#include "functool.h"
#include "imainwindowhost.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mytextedit.h"
#include "runlocalcommand.h"
#include "syncfilewriter.h"
#include "tablevarview.h"
#include "varhandle.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

// Formatting and appending to the view, shared by all consoles.
QMutex g_viewMutex;

bool IsLatin1(const QString &text)
{
    // A character above 0xff cannot stand for a single byte, so such a text is taken as already
    // decoded. An empty text passes.
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

// The lines of a text; a line break at the end ends the last line and starts no other.
QStringList TextLines(const QString &text)
{
    // "\r\n" comes first in the pattern so that the pair counts as one break, not two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines = text.split(breaks);
    // "a\r\nb\n" splits into "a", "b" and "", and the last is dropped. The size check keeps the
    // single empty entry of an empty text.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Received text is decoded and numbered into the history first, then every kind goes to the view
// and, if the sync is on, to the file. The history thus gets the text without label, while the
// view and the file share one format.
void FrmCmd::AppendConsoleLine(const QString &text, int kind)
{
    QString shown = text;
    if (kind == CONSOLE_RECEIVED) {
        // The engine hands the channel's bytes over one character each.
        if (IsLatin1(text)) {
            // toLatin1 turns the characters back into the bytes they stand for: the UTF-8 bytes E4
            // BD A0 arrive as three characters and become the one character 你.
            if (m_encoding == QLatin1String("GBK"))
                shown = FuncTool::GBK2UTF8(text.toLatin1());
            else
                shown = QString::fromUtf8(text.toLatin1());
        }
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        // The number is taken and the line added under one lock, which keeps the numbering free of
        // gaps for readers on other threads. The lock ends with this block, before the slower work
        // on the view.
        QMutexLocker locker(&m_historyMutex);
        m_history.append(ConsoleLine{m_nextSeq++, now, shown});
        while (m_history.size() > HISTORY_LIMIT)
            m_history.removeFirst();
    }

    QTextDocument *document = m_textBrowser->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // An empty line becomes a blank block without label or time, and nothing goes to the file.
    if (shown.isEmpty()) {
        if (!document->isEmpty())
            cursor.insertBlock();
    } else {
        QMutexLocker locker(&g_viewMutex);
        // Taken once, so all the file records of a text with several lines carry the same time as
        // the view.
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        const QString label = ConsoleLineLabel(kind);
        const auto format = [&](const QString &text) {
            return m_timeStamp ? QStringLiteral("[%1][%2] %3").arg(time, label, text)
                               : QStringLiteral("[%1] %2").arg(label, text);
        };
        QTextCharFormat charFormat;
        charFormat.setForeground(ConsoleLineColorOn(kind, m_textBrowser->palette()));
        // An empty document already has one block, which the first line uses; a new one would
        // leave a blank line at the top.
        if (!document->isEmpty())
            cursor.insertBlock();
        // Plain text: what the target prints is never taken for markup.
        cursor.insertText(format(shown), charFormat);
        if (m_syncToFile && !m_syncFilePath.isEmpty() && kind != CONSOLE_ERROR && m_syncWriter->IsOpen()) {
            // The file holds one record per line, each with its time stamp and label.
            for (const QString &part : TextLines(shown))
                m_syncWriter->WriteLine(format(part));
        }
    }
    if (m_autoScroll) {
        m_textBrowser->moveCursor(QTextCursor::End);
        m_textBrowser->ensureCursorVisible();
    }
}

QList<ConsoleLine> FrmCmd::ReadConsoleLines(quint64 afterSeq, int limit, quint64 &oldestSeq,
                                            quint64 &latestSeq, bool &truncated) const
{
    const int most = qMax(limit, 1);
    QList<ConsoleLine> lines;
    QMutexLocker locker(&m_historyMutex);
    // For an empty history the oldest number is one above the latest: 1 and 0 before the first
    // line arrives.
    oldestSeq = m_history.isEmpty() ? m_nextSeq : m_history.first().seq;
    latestSeq = m_nextSeq - 1;
    truncated = false;
    // The numbers run without gaps, so the first line wanted is found by arithmetic.
    int first = 0;
    if (!m_history.isEmpty() && afterSeq >= m_history.first().seq)
        first = int(qMin<quint64>(afterSeq - m_history.first().seq + 1, quint64(m_history.size())));
    for (int i = first; i < m_history.size(); ++i) {
        // Checked before appending, so truncated is set only when a further line really exists,
        // not when the limit is just reached.
        if (lines.size() == most) {
            truncated = true;
            break;
        }
        lines.append(m_history.at(i));
    }
    return lines;
}

void FrmCmd::ClearOutput()
{
    m_textBrowser->clear();
    m_editSend->clear();
    QMutexLocker locker(&m_historyMutex);
    // m_nextSeq stays as it is, so a reader that passes its last number still gets just the lines
    // that follow.
    m_history.clear();
}

// --- Sending -------------------------------------------------------------------------------

bool FrmCmd::ExecuteLine(const QString &line, QString &message)
{
    if (line.isEmpty()) {
        AppendConsoleLine(QString(), CONSOLE_SENT);
        message = tr("错误: 空指令");
        return false;
    }
    // The reverse of the decoding in AppendConsoleLine: the line is encoded as GBK or UTF-8,
    // depending on m_encoding.
    if (m_sendMode == 1) {
        // The channel variable takes one byte per character.
        const QString payload = m_encoding == QLatin1String("GBK")
                                    ? FuncTool::UTF82GBK(line)
                                    : QString::fromLatin1(line.toUtf8());
        const bool sent = VarHandle::instance()->WriteVar(m_channelName, payload);
        // The line is shown whether or not the write succeeded; a failure adds an error line below
        // it.
        AppendConsoleLine(line, CONSOLE_SENT);
        if (!sent) {
            message = tr("错误: 下发RTT失败，命令未送达: %1").arg(line);
            AppendConsoleLine(message, CONSOLE_ERROR);
            return false;
        }
        message.clear();
        return true;
    }
    bool isError = false;
    message = runLocalCommand(line, isError);
    AppendConsoleLine(line, CONSOLE_COMMAND);
    // A local command without an answer shows only itself; its success still comes from isError.
    if (!message.isEmpty())
        AppendConsoleLine(message, isError ? CONSOLE_ERROR : CONSOLE_ANSWER);
    return !isError;
}

bool FrmCmd::SendInput(QString *message)
{
    QString text = m_editSend->toPlainText().trimmed();
    text.remove(QLatin1Char('\n'));
    QString reply;
    const bool ok = ExecuteLine(text, reply);
    // The input is cleared after a failure too, but the line can be recalled from the input's
    // history. Empty lines are not added there.
    m_editSend->clear();
    if (!text.isEmpty())
        m_editSend->AddHistory(text);
    if (message)
        *message = reply;
    return ok;
}

void FrmCmd::on_btnSend_clicked()
{
    SendInput(nullptr);
}

bool FrmCmd::ExecCommand(const QString &text, QString *message)
{
    // Checked before the input box is touched, so a refused command leaves what the user is typing
    // undisturbed.
    if (!LinkManager::IsConnected()) {
        if (message)
            *message = NoCommandLinkText();
        return false;
    }
    return SendFromOutside(text, message);
}

QString FrmCmd::NoCommandLinkText()
{
    IMainWindowHost *window = g_mainWindow;
    if (!window || !window->IsConnected())
        return tr("命令执行失败，请先启动连接");
    // Connected, but the link found no RTT or control block to carry commands to the target.
    return tr("命令执行失败：需要调试库为RTT或ORVANE的连接；当前连接：%1，调试库：%2")
        .arg(LinkManager::instance()->Description().trimmed(), DebugLibTypeName(window->GetDebugLibType()));
}

bool FrmCmd::ExecUdpCommand(const QByteArray &bytes)
{
    return SendFromOutside(QString::fromUtf8(bytes), nullptr);
}

bool FrmCmd::SendFromOutside(const QString &text, QString *message)
{
    // What the user was typing is put back afterwards.
    const QString typed = m_editSend->toPlainText();
    // SendInput takes its text from the box and clears it, hence the copy made above.
    m_editSend->setPlainText(text);
    const bool ok = SendInput(message);
    if (!typed.isEmpty()) {
        m_editSend->setPlainText(typed);
        // setPlainText leaves the cursor at the start; the user goes on typing at the end.
        m_editSend->moveCursor(QTextCursor::End);
    }
    return ok;
}

// --- Receiving -----------------------------------------------------------------------------

void FrmCmd::CollectPollVars(const QList<VarDef *> &vars, QList<VarDef *> &pollVars)
{
    if (LinkManager::IsConnected())
        m_tableView->CollectReadVars(vars, pollVars);
}

void FrmCmd::OnConsoleValues(const SampleBatch &batch)
{
    if (m_channelName.isEmpty())
        return;
    const VarSamples *entry = batch.value(m_channelName);
    if (!entry)
        return;
    for (QString chunk : entry->texts) {
        // One line break at the end is removed, since each chunk gets a block of its own. A chunk
        // that is nothing but "\r\n" is kept whole.
        if (chunk.size() > 2 && chunk.endsWith(QLatin1String("\r\n")))
            chunk.chop(2);
        AppendConsoleLine(chunk, CONSOLE_RECEIVED);
    }
}
