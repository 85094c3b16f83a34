#pragma once

#include <QString>
#include <QStringList>

// One variable tree item as its 11 texts. The project file's variable elements carry the
// same names as attributes, in this order.
struct VarItemInfo
{
    static constexpr int FIELD_COUNT = 11;

    QString name; // full name
    QString desc;
    QString addr;
    QString size;
    QString type;
    QString location;
    QString isPtr;
    QString ptrOffset;
    QString ptrOffsets;
    QString bitSize;
    QString bitOffset;

    // "name", "desc", "addr", "size", "type", "location", "isPtr", "ptrOffset",
    // "ptrOffsets", "bitSize", "bitOffset".
    static QStringList FieldNames();
    // The 11 texts in field order.
    QStringList Texts() const;
    // From texts in field order; missing texts are empty, extra ones ignored.
    static VarItemInfo FromTexts(const QStringList &texts);
};

// Payload of EVENT_VAR_UPDATE: the item as it reads now and the number of the edited column.
struct VarItemUpdate
{
    VarItemInfo info;
    int column = 0;
};
