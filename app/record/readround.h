#pragma once

#include <QMetaType>
#include <QtGlobal>

// A cyclic read round as its samples carry it: its number (VarHandle, from 1; 0 for a read
// outside the rounds) and the moment its first read got the link, in microseconds of the
// steady clock (SteadyUs); a round may wait at the gate behind another transfer first.
// Every sample one round takes has the same time, so samples of several variables read in one
// round line up exactly, and a curve draws a value at the moment it was read.
struct ReadRound
{
    quint64 number = 0;
    qint64 timeUs = 0;
};

Q_DECLARE_TYPEINFO(ReadRound, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(ReadRound)
