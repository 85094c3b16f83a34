#pragma once

#include "varinfo.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// Reads the data symbols of a linker map: armlink's "Image Symbol Table" (name, address,
// "Data", size, object(section)) or GNU ld's memory map, where a symbol's size is the
// distance to the next symbol of its input section. Maps carry no types.
class CMapFileParser
{
public:
    // False when the text is neither kind of map.
    bool Parse(const QByteArray &text, QList<VarInfo> &vars);

private:
    struct InputSection
    {
        QString name;
        quint64 start = 0;
        quint64 size = 0;
        QString object;
        QList<QPair<quint64, QString>> symbols;
    };

    void ParseArmlink(const QStringList &lines, int first);
    void ParseGnu(const QStringList &lines, int first);
    void AddSection(const InputSection &section);
    void Add(const QString &name, quint64 address, quint64 size, const QString &object,
             const QString &section);

    QList<VarInfo> m_vars;
    QSet<QPair<QString, quint64>> m_seen;
};
