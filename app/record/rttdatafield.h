#pragma once

#include <QList>
#include <QString>

// The layout of one field of an RTT channel record: a one-character type letter ("u"
// unsigned; "i", "s", "n" signed; "r", "f", "d" real; in dynamic mode "u", "s" or "f") and
// the field's size in bytes.
struct RttDataField
{
    QString type;
    quint32 size = 0;

    RttDataField() = default;
    RttDataField(const QString &t, quint32 s) : type(t), size(s) {}
    bool operator==(const RttDataField &o) const { return type == o.type && size == o.size; }
};

using RttDataFields = QList<RttDataField>;
