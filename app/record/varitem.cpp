/*
 * Converts a variable tree item between named members and a plain list of texts. FieldNames, Texts
 * and FromTexts each spell out the same order, so a field added or moved in one has to change in
 * the others and in FIELD_COUNT.
 */
#include "varitem.h"

QStringList VarItemInfo::FieldNames()
{
    return {QStringLiteral("name"),     QStringLiteral("desc"),       QStringLiteral("addr"),
            QStringLiteral("size"),     QStringLiteral("type"),       QStringLiteral("location"),
            QStringLiteral("isPtr"),    QStringLiteral("ptrOffset"),  QStringLiteral("ptrOffsets"),
            QStringLiteral("bitSize"),  QStringLiteral("bitOffset")};
}

QStringList VarItemInfo::Texts() const
{
    return {name, desc, addr, size, type, location, isPtr, ptrOffset, ptrOffsets, bitSize, bitOffset};
}

VarItemInfo VarItemInfo::FromTexts(const QStringList &texts)
{
    VarItemInfo info;
    // Points into info, so the loop fills members by position: three texts set name, desc and addr
    // and leave the rest empty.
    QString *fields[FIELD_COUNT] = {&info.name,  &info.desc,       &info.addr,      &info.size,
                                    &info.type,  &info.location,   &info.isPtr,     &info.ptrOffset,
                                    &info.ptrOffsets, &info.bitSize, &info.bitOffset};
    for (int i = 0; i < FIELD_COUNT && i < texts.size(); ++i)
        *fields[i] = texts.at(i);
    return info;
}
