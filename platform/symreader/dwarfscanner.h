#pragma once

#include "bulkmemory.h"
#include "ctypetable.h"
#include "dieattributes.h"

#include <elfutils/libdw.h>

#include <QHash>
#include <QString>
#include <QVector>


class CElfImage;

// A variable with static storage as the debug information declares it.
struct CTopVariable
{
    QString name;              // unique within the file, e.g. "g_speed", "tick::calls", "uart::s_count"
    quint64 address = 0;
    const CType *type = nullptr;
    QString unit;              // compilation unit as the compiler named it
    QString location;          // "main.c(.bss)"
    QString sourceFile;        // "src/main.c" of "src/main.c:12"; null when unknown
    int sourceLine = 0;
    int unitIndex = 0;
    bool external = false;     // visible outside its unit
};
Q_DECLARE_TYPEINFO(CTopVariable, Q_MOVABLE_TYPE);

// Walks every compilation unit of an ELF file's DWARF data and collects its global and
// static variables (file-scope and function-scope), with their types and enumerations.
class CDwarfScanner
{
public:
    // Scopes (functions, blocks, namespaces) nested deeper than this end the reading of
    // their unit.
    static constexpr int kMaxScopeDepth = 256;

    explicit CDwarfScanner(const CElfImage &image);
    ~CDwarfScanner();
    CDwarfScanner(const CDwarfScanner &) = delete;
    CDwarfScanner &operator=(const CDwarfScanner &) = delete;

    // False when libdw cannot read the debug information; `detail` then says why.
    bool Scan(QString &detail);
    // Closes the debug information once the scan is done, keeping the variables and their
    // types; the image may go after this.
    void ReleaseDwarf();

    // Sorted by name.
    const CBulkVector<CTopVariable> &Variables() const { return m_variables; }
    const CTypeTable &Types() const { return m_types; }
    // True when a unit nested its scopes deeper than kMaxScopeDepth; the rest of that unit
    // was left out.
    bool SkippedDeepScopes() const { return m_skippedDeepScopes; }

    // Kept in vectors that grow by moving their bytes.
    struct Unit
    {
        Dwarf_Die die;
        QString name;
        QString baseName;
        QString stem;
        quint8 addressSize = 0;
        bool filesRead = false;
        QVector<QString> files;    // the unit's file table, read when a variable needs it
    };
    // A variable entry found by the walk, in a few bytes: a large firmware has a hundred
    // thousand.
    struct Candidate
    {
        void *die;             // Dwarf_Die::addr; the unit's entry gives the rest
        quint64 address;
        int unit;
        int scope;             // index into m_scopes: "" or "function::" of a function-scope static
    };

private:

    void Walk(Dwarf_Die *scope, int unit, const QString &prefix, const QString &function,
              bool unitLevel);
    void NoteTypedef(Dwarf_Die *typedefDie);
    void Collect();
    bool MakeNamesUnique();
    bool StaticAddress(CDieAttributes &variable, const Unit &unit, quint64 *address) const;
    // The file and line of the declaration; false when unknown.
    bool Declaration(CDieAttributes &variable, Unit &unit, QString *file, int *line);
    int ScopeIndex(const QString &scope);
    const QString &Location(int unit, int section);

    const CElfImage &m_image;
    Dwarf *m_dwarf = nullptr;
    CTypeTable m_types;
    QVector<Unit> m_units;
    CBulkVector<Candidate> m_candidates;
    QVector<QString> m_scopes;
    QHash<QString, int> m_scopeIndex;
    QVector<Dwarf_Die> m_enumerations;
    CBulkVector<CTopVariable> m_variables;
    QHash<quint64, QString> m_locations;   // (unit, section) -> location text
    bool m_skippedDeepScopes = false;
};
Q_DECLARE_TYPEINFO(CDwarfScanner::Unit, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(CDwarfScanner::Candidate, Q_MOVABLE_TYPE);
