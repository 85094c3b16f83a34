#pragma once

#include "varitem.h"

#include <QList>
#include <QString>

// The process-wide buffer through which a variable tree hands its selection to the
// user-defined variable form. GUI thread only.
class VarTransfer
{
public:
    // Source text "", every record deleted, the list emptied.
    static void Clear();
    // The source text is "VarTreeWidget" and the list is not empty.
    static bool IsFromVarTree();

    static QString Source();
    static void SetSource(const QString &source);
    // Takes ownership of the record.
    static void Append(VarItemInfo *info);
    // The records, still owned by the buffer (callers may change them in place).
    static const QList<VarItemInfo *> &Items();

private:
    VarTransfer() = default;
    ~VarTransfer();
    static VarTransfer &Instance();

    QString m_source;
    QList<VarItemInfo *> m_items;
};
