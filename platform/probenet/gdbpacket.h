#pragma once

#include <QByteArray>
#include <QtGlobal>

// The framing of the GDB remote serial protocol: "$" payload "#" two hexadecimal digits of
// the payload's 8-bit sum; "}" escapes a byte (XOR 0x20) and "*" repeats the byte before it
// (count: the next character minus 29).
namespace GdbPacket {

quint8 Checksum(const QByteArray &payload);
// The frame for a payload, with "$", "#", "}" and "*" escaped.
QByteArray Frame(const QByteArray &payload);

enum class Scan {
    Incomplete, // no whole frame yet
    Complete,   // a frame: payload and consumed set
    BadChecksum // a whole frame whose checksum is wrong: consumed set
};
// Looks for the first frame in data, skipping what comes before its "$" (acknowledgements);
// consumed is the number of bytes up to the end of the frame. The payload is decoded: escapes
// and run lengths expanded. A run-length count below 3 or a repeat without a byte before it is
// taken as a bad frame.
Scan Take(const QByteArray &data, QByteArray &payload, int &consumed);
// Expands escapes and run lengths; false for a malformed run or escape.
bool Decode(const QByteArray &raw, QByteArray &decoded);

// Hexadecimal text of bytes, and back (false for odd length or non-hex characters).
QByteArray ToHex(const QByteArray &bytes);
bool FromHex(const QByteArray &hex, QByteArray &bytes);

// A stop reply: "S" or "T" with a signal number, "W" or "X" (the program ended).
bool IsStopReply(const QByteArray &payload);
// "O" and hexadecimal text: console output of the program while it runs.
bool IsConsoleOutput(const QByteArray &payload);
// "E" and two hexadecimal digits: an error reply.
bool IsError(const QByteArray &payload);

} // namespace GdbPacket
