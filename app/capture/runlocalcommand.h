#pragma once

#include <QString>

class VarDef;
struct WatchedValue;

// The console's local interpreter. The line is split on white space; the first word, in any
// case, is the command:
//   read-var <name> [name...]     the watched value of each name, or one read of it now
//   read-addr <address> <count>   count bytes of target memory (at most READ_ADDR_MAX_BYTES,
//                                 not past the end of the 32-bit address space)
//   write-var <name>=<value>      one write through the engine
// Numbers are unsigned 32-bit with C prefixes (0x hexadecimal, a leading 0 octal). The reply
// is the text to show; isError tells whether it reports a failure. Reads and writes run in the
// calling thread (the GUI thread) through the current link. read-var needs the main window
// connected: without it the watched values are no longer the target's.
QString runLocalCommand(const QString &line, bool &isError);

// The newest value of a watched record in its display type (NewestWatchedValue), as read-var
// shows it: followed by its age when it has not been read within its interval and the link's
// failure budget, and a note in its place when it has not been read yet.
QString WatchedValueText(const VarDef *var);
QString WatchedValueText(const VarDef *var, const WatchedValue &value);

// The most bytes one read-addr may ask for.
constexpr quint32 READ_ADDR_MAX_BYTES = 4096;
