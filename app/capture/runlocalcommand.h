#pragma once

#include <QString>

// The console's local interpreter. The line is split on white space; the first word, in any
// case, is the command:
//   read-var <name> [name...]     the watched value of each name, or one read of it now
//   read-addr <address> <count>   count bytes of target memory (at most READ_ADDR_MAX_BYTES,
//                                 not past the end of the 32-bit address space)
//   write-var <name>=<value>      one write through the engine
// Numbers are unsigned 32-bit with C prefixes (0x hexadecimal, a leading 0 octal). The reply
// is the text to show; isError tells whether it reports a failure. Reads and writes run in the
// calling thread (the GUI thread) through the current link.
QString runLocalCommand(const QString &line, bool &isError);

// The most bytes one read-addr may ask for.
constexpr quint32 READ_ADDR_MAX_BYTES = 4096;
