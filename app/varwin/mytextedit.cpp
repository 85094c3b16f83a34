/*
 * Edits a command and walks through earlier ones. Enter is swallowed on the press and acted on at
 * the release, where it emits sigSend or, with Ctrl, adds a line. Up and Down step through the
 * history at the release and wrap at both ends; AddHistory fills it and resets the walk.
 */
#include "mytextedit.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace {

bool IsReturnKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

MyTextEdit::MyTextEdit(QWidget *parent) : QTextEdit(parent)
{
}

void MyTextEdit::AddHistory(const QString &command)
{
    // A repeated command moves to the newest place instead of appearing twice.
    m_history.removeAll(command);
    m_history.append(command);
    while (m_history.size() > HISTORY_LIMIT)
        m_history.removeFirst();
    // One past the newest entry: with 3 entries Up shows 2, 1, 0 and then 2 again, while a first
    // Down wraps to 0.
    m_historyIndex = m_history.size();
}

void MyTextEdit::keyPressEvent(QKeyEvent *event)
{
    // The release sends or breaks the line; the press must not add a break of its own.
    if (IsReturnKey(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MyTextEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (IsReturnKey(event)) {
        event->accept();
        // A key held down must not send repeatedly.
        if (event->isAutoRepeat())
            return;
        if (event->modifiers().testFlag(Qt::ControlModifier)) {
            append(QString());
            // append adds its paragraph at the end of the text, wherever the cursor stood, so the
            // cursor has to follow.
            moveCursor(QTextCursor::End);
        } else {
            emit sigSend();
        }
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->accept();
        if (m_history.isEmpty())
            return;
        if (event->key() == Qt::Key_Up) {
            if (--m_historyIndex < 0)
                m_historyIndex = m_history.size() - 1;
        } else if (++m_historyIndex >= m_history.size()) {
            m_historyIndex = 0;
        }
        ShowHistoryEntry();
        return;
    }
    event->ignore();
}

void MyTextEdit::ShowHistoryEntry()
{
    setPlainText(m_history.at(m_historyIndex));
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}
