#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The exact-field-set rule and the value readers that every host message and the envelope
// use. A reader writes its value only on success.

// Missing required keys (in list order) are reported before keys outside both lists (in the
// object's ascending key order): "Embedded <context> is missing <key>" or "Embedded <context>
// contains unknown field <key>".
bool checkExactFields(const QJsonObject &object, const QStringList &required,
                      const QStringList &optional, const QString &context, QString *error);

// A JSON string of 1 to maxLength UTF-16 code units.
bool readBoundedString(const QJsonObject &object, const QString &key, int maxLength, QString *value);

// A JSON number that is integral and within 0..maximum. The bounds are checked on the double
// before it is converted, so no out-of-range double is ever cast.
bool readBoundedInteger(const QJsonObject &object, const QString &key, quint64 maximum,
                        quint64 *value);

// A JSON string in canonical decimal text (see parseDecimalText); 0 only when allowed.
bool readDecimalText(const QJsonObject &object, const QString &key, bool allowZero, quint64 *value);

// A JSON array of at most maxCount distinct strings of 1 to maxLength characters, in order.
bool readStringList(const QJsonObject &object, const QString &key, int maxCount, int maxLength,
                    QStringList *value);

enum class DecimalText {
    Canonical,    // only digits, no leading zero unless the text is "0", fits 64 bits
    NotCanonical, // empty, a leading zero, or a character outside 0-9
    OutOfRange    // canonical digits whose value does not fit an unsigned 64-bit integer
};

// Classifies the text; the value is written only for Canonical. 64-bit values travel as such
// text because a JSON number cannot carry them exactly.
DecimalText parseDecimalText(const QString &text, quint64 *value);
