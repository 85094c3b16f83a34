#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QtGlobal>

// One line the console received on its RTT channel, as the history keeps it for readers (the
// MCP tools): a sequence number given from 1 upward and never reused, the local time of
// recording as "yyyy-MM-ddTHH:mm:ss.zzz" and the text (decoded, without a trailing CR LF).
struct ConsoleLine
{
    quint64 seq = 0;
    QString timestamp;
    QString text;
};

// The kinds of line in the console's view.
enum ConsoleLineKind {
    CONSOLE_RECEIVED = 0,
    CONSOLE_SENT = 1,
    CONSOLE_COMMAND = 2,
    CONSOLE_ANSWER = 3,
    CONSOLE_ERROR = 4
};

// The label of a kind in the current language ("接收", "发送", "命令", "应答", "错误"); an
// unknown kind gives "".
QString ConsoleLineLabel(int kind);
// The colour of a kind's lines: black, red, blue, dark green, red; black for an unknown kind.
QColor ConsoleLineColor(int kind);
// The colour in which a view with that palette shows a kind's lines, readable in any theme:
// received lines in the view's own text colour (black in a light theme), the others in their
// colour, made lighter on a dark background until they stand out.
QColor ConsoleLineColorOn(int kind, const QPalette &palette);
