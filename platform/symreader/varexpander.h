#pragma once

#include "ctypenode.h"
#include "varinfo.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>

struct CTopVariable;

// Expands variables into records: the variable, then its members and elements, depth
// first, each parent before its members.
class CVarExpander
{
public:
    explicit CVarExpander(QList<VarInfo> &out);

    void Expand(const CTopVariable &var);

private:
    // Where an object lies: at `address`, or, with a chain, behind pointers starting at
    // the pointer stored at `address`.
    struct Place
    {
        quint64 address = 0;
        QList<quint32> chain;

        Place Plus(quint64 offset) const;
        Place Dereferenced() const;
    };

    void Walk(const QString &name, const Place &place, const CType *type);
    void Members(const QString &parent, QLatin1String separator, const Place &place,
                 const CType *record);
    void BitField(const QString &name, const Place &place, const CMember &member);
    void Emit(const QString &name, const Place &place, const QString &type, quint64 size,
              quint32 bitSize = 0, quint32 bitOffset = 0);
    const QString &SizeText(quint64 size);
    const QString &IndexText(quint64 index);

    QList<VarInfo> &m_out;
    const CTopVariable *m_var = nullptr;
    QVector<const CType *> m_path;    // structures being expanded on the current path
    int m_dereferences = 0;
    QHash<quint64, QString> m_sizeTexts;
    quint64 m_lastAddress = 0;
    QString m_lastAddressText;
    QStringList m_indexTexts;
};
