#pragma once

#include <QStringList>
#include <QTextEdit>

// The console's input box. Return or Enter sends (sigSend) without putting a line break into
// the text, so the receiver reads the command as typed; Ctrl with Return or Enter breaks the
// line instead. Up and Down recall the sent commands (the last HISTORY_LIMIT distinct ones,
// oldest first), wrapping at both ends.
class MyTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int HISTORY_LIMIT = 20;

    explicit MyTextEdit(QWidget *parent = nullptr);

    // Called after a command was sent: an equal older entry goes, the command becomes the
    // newest, and the next Up shows it.
    void AddHistory(const QString &command);
    QStringList History() const { return m_history; }

signals:
    void sigSend();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void ShowHistoryEntry();

    QStringList m_history;
    int m_historyIndex = -1;
};
