/*
 * Rebuilds the affected entries of g_enumHandle from two private tables, one for each source, so
 * that one source can change without losing the values of the other. Replacing, setting aside and
 * restoring the model enumerations all end in ReplaceModelTable, while register values are merged
 * into their own table and the shared one in the same step.
 */
#include "enumsources.h"

#include "enumhandle.h"
#include "varhandle.h"

#include <QDataStream>
#include <QMutexLocker>
#include <QSet>

namespace {

EnumTable &ModelTable()
{
    static EnumTable table;
    return table;
}

EnumTable &RegisterTable()
{
    static EnumTable table;
    return table;
}

} // namespace

void CEnumSources::ReplaceModelEnums(const EnumHandle &enums)
{
    EnumTable incoming;
    for (const QString &type : enums.TypeNames())
        incoming.insert(type, enums.Values(type));
    ReplaceModelTable(incoming);
}

QByteArray CEnumSources::SetModelEnumsAside()
{
    QByteArray packed;
    {
        QDataStream out(&packed, QIODevice::WriteOnly);
        out << ModelTable();
    }
    ReplaceModelTable(EnumTable());
    return packed;
}

void CEnumSources::RestoreModelEnums(const QByteArray &packed)
{
    EnumTable table;
    QDataStream in(packed);
    in >> table;
    ReplaceModelTable(table);
}

void CEnumSources::ReplaceModelTable(const EnumTable &incoming)
{
    EnumTable &model = ModelTable();
    const EnumTable &registers = RegisterTable();
    // The types of the old and the new model table. Removing or replacing one of them can take
    // register values out of the shared table, so these are laid over again below.
    QSet<QString> touched;
    for (auto it = model.cbegin(); it != model.cend(); ++it)
        touched.insert(it.key());
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it)
        touched.insert(it.key());

    QMutexLocker locker(&VarHandle::instance()->Mutex());
    for (auto it = model.cbegin(); it != model.cend(); ++it)
        g_enumHandle.remove(it.key());
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it)
        g_enumHandle.insert(it.key(), it.value());
    for (const QString &type : qAsConst(touched)) {
        const auto reg = registers.constFind(type);
        if (reg == registers.cend())
            continue;
        // Makes the entry anew when the model no longer has the type. With model values 0 "A", 1
        // "B" and a register value 1 "C", the result is 0 "A", 1 "C".
        EnumValueMap &values = g_enumHandle[type];
        for (auto value = reg->cbegin(); value != reg->cend(); ++value)
            values.insert(value.key(), value.value());
    }
    // Comes last, since the removal above needs the old keys.
    model = incoming;
}

void CEnumSources::AddRegisterEnums(const EnumTable &entries)
{
    EnumTable &registers = RegisterTable();
    QMutexLocker locker(&VarHandle::instance()->Mutex());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        EnumValueMap &kept = registers[it.key()];
        EnumValueMap &shown = g_enumHandle[it.key()];
        for (auto value = it->cbegin(); value != it->cend(); ++value) {
            kept.insert(value.key(), value.value());
            shown.insert(value.key(), value.value());
        }
    }
}

EnumTable CEnumSources::ModelEnums()
{
    return ModelTable();
}

EnumTable CEnumSources::RegisterEnums()
{
    return RegisterTable();
}
