/*
 * Turns the debug-information reader's variables into VarDef records linked parent to member. Each
 * VarInfo becomes a row of texts addressed by column, the rows are inserted into a tree keyed by
 * name components, and a pre-order walk parses each row back into a heap-allocated record. The RTT
 * channel records use the same text parser with a shorter row, and the enumeration table is copied
 * type by type.
 */
#include "modelvars.h"

#include "enumhandle.h"
#include "vardef.h"
#include "vartexts.h"

#include <functional>

namespace {

// The order must match the initialiser list in ModelVarTexts, because texts are found by position
// alone.
enum Column {
    COL_NAME, COL_DESC, COL_ADDR, COL_SIZE, COL_TYPE, COL_LOCATION,
    COL_IS_PTR, COL_PTR_OFFSET, COL_PTR_OFFSETS, COL_BIT_SIZE, COL_BIT_OFFSET
};

// One item of the variable tree. Items made only as a step of a longer path have no texts,
// so no later path finds them.
struct TreeItem
{
    QString text;        // column 0: the last component of the name
    QStringList fields;  // the texts; empty for a path step
    QList<int> children; // indexes into the item list
};

// Items refer to each other by index, as m_items may move its elements when it grows. A variable
// has to be added before its members: if "a.b" came first, its step for "a" would have no texts,
// and Collect would drop "b" with it.
class VarTree
{
public:
    void Add(const QStringList &fields)
    {
        if (fields.isEmpty())
            return;
        QString path = fields.at(COL_NAME);
        // "a->b.c" and "a.b.c" both split into a, b and c.
        path.replace(QLatin1String("->"), QLatin1String("."));
        const QStringList parts = path.split(QLatin1Char('.'));
        int parent = -1;
        for (const QString &part : parts) {
            QList<int> &siblings = parent < 0 ? m_top : m_items[parent].children;
            int found = -1;
            for (int index : qAsConst(siblings)) {
                if (!part.isEmpty() && m_items.at(index).text == part) {
                    found = index;
                    break;
                }
            }
            if (found < 0) {
                found = m_items.size();
                m_items.append(TreeItem());
                // siblings may refer into m_items, which just grew.
                (parent < 0 ? m_top : m_items[parent].children).append(found);
            }
            parent = found;
        }
        // A repeated full name finds the existing item, so its texts are replaced and its children
        // stay.
        m_items[parent].text = parts.last();
        m_items[parent].fields = fields;
    }

    QList<VarDef *> Collect() const
    {
        QList<VarDef *> records;
        // A std::function, because the lambda calls itself by name.
        const std::function<VarDef *(int)> collect = [&](int index) -> VarDef * {
            const TreeItem &item = m_items.at(index);
            VarDef *record = item.fields.isEmpty() ? nullptr : VarDefFromTexts(item.fields);
            if (!record)
                return nullptr;
            // Appending before the children are visited gives the pre-order. A member ends up both
            // in this flat list and in its parent's children, as the same pointer.
            records.append(record);
            for (int child : item.children) {
                if (VarDef *member = collect(child))
                    record->children.append(member);
            }
            return record;
        };
        for (int index : m_top)
            collect(index);
        return records;
    }

private:
    QList<TreeItem> m_items;
    QList<int> m_top;
};

QString Decimal(quint32 value)
{
    return QString::number(value);
}

} // namespace

QStringList ModelVarTexts(const VarInfo &info)
{
    QStringList chain;
    for (quint32 offset : info.ptrOffsets)
        chain << Decimal(offset);
    QString chainText = chain.join(QLatin1Char(','));
    // Offsets 4 and 12 give "4,12"; a pointer with no chain and offset 8 gives "8".
    if (chain.isEmpty() && info.isPtr)
        chainText = Decimal(info.ptrOffset);
    return {info.name,
            info.name,
            info.addr,
            info.size,
            info.type,
            info.location,
            info.isPtr ? QStringLiteral("true") : QStringLiteral("false"),
            Decimal(info.ptrOffset),
            chainText,
            Decimal(info.bitSize),
            Decimal(info.bitOffset)};
}

VarDef *VarDefFromTexts(const QStringList &texts)
{
    // value() yields an empty string for a column past the end, so short rows can be read.
    const auto text = [&texts](int column) { return texts.value(column); };
    auto *var = new VarDef;
    if (!var->Init(text(COL_NAME), text(COL_ADDR), text(COL_SIZE), text(COL_DESC))) {
        delete var;
        return nullptr;
    }
    var->SetOriginType(text(COL_TYPE));
    // The size checks leave VarDef's own defaults in place for columns a row lacks; the five-text
    // rows of RttChannelVars stop before the location.
    if (texts.size() > COL_LOCATION) {
        var->isPeriph = text(COL_LOCATION) == QLatin1String("periph");
        var->isRegister = text(COL_LOCATION) == QLatin1String("register");
    }
    if (texts.size() > COL_IS_PTR)
        var->SetIsPtr(text(COL_IS_PTR) == QLatin1String("true"));
    if (texts.size() > COL_PTR_OFFSET)
        var->SetPtrOffset(text(COL_PTR_OFFSET).toUInt(nullptr, 10));
    if (texts.size() > COL_PTR_OFFSETS)
        var->SetPtrOffsetsText(text(COL_PTR_OFFSETS));
    if (texts.size() > COL_BIT_SIZE)
        var->bitSize = text(COL_BIT_SIZE).toUInt(nullptr, 10);
    if (texts.size() > COL_BIT_OFFSET)
        var->bitOffset = text(COL_BIT_OFFSET).toUInt(nullptr, 10);
    return var;
}

QList<VarDef *> CollectModelVars(const VarInfoList &infos)
{
    VarTree tree;
    for (const VarInfo &info : infos)
        tree.Add(ModelVarTexts(info));
    return tree.Collect();
}

QList<VarDef *> RttChannelVars()
{
    QList<VarDef *> records;
    for (int channel = 0; channel < 5; ++channel) {
        const QString name = RttChannelName(channel);
        // The channel number goes into the address column.
        records << VarDefFromTexts({name, name, HexAddrText(quint32(channel)), QStringLiteral("4"),
                                    channel == 0 ? QStringLiteral("ascii") : QStringLiteral("int")});
    }
    return records;
}

EnumTable EnumTableFrom(const EnumHandle &enums)
{
    EnumTable table;
    for (const QString &type : enums.TypeNames())
        table.insert(type, enums.Values(type));
    return table;
}
