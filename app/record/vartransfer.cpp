/*
 * Keeps one process-wide list of variable records and a text naming their source. The static
 * functions all work on the object Instance returns, which owns the records from Append until
 * Clear or its own destruction.
 */
#include "vartransfer.h"

VarTransfer &VarTransfer::Instance()
{
    static VarTransfer transfer;
    return transfer;
}

VarTransfer::~VarTransfer()
{
    qDeleteAll(m_items);
}

void VarTransfer::Clear()
{
    VarTransfer &t = Instance();
    t.m_source.clear();
    // Pointers a caller took from Items dangle from here on.
    qDeleteAll(t.m_items);
    t.m_items.clear();
}

bool VarTransfer::IsFromVarTree()
{
    const VarTransfer &t = Instance();
    return t.m_source == QLatin1String("VarTreeWidget") && !t.m_items.isEmpty();
}

QString VarTransfer::Source()
{
    return Instance().m_source;
}

void VarTransfer::SetSource(const QString &source)
{
    Instance().m_source = source;
}

void VarTransfer::Append(VarItemInfo *info)
{
    if (info)
        Instance().m_items.append(info);
}

const QList<VarItemInfo *> &VarTransfer::Items()
{
    return Instance().m_items;
}
