#pragma once

#include "bulkchunks.h"
#include "bulkmemory.h"
#include "ctypetable.h"
#include "dieattributes.h"

#include <elfutils/libdw.h>

#include <QHash>
#include <QString>
#include <QVector>

#include <vector>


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
    };
    // A variable entry found by the walk of a unit, with what the walk reads of it.
    struct Found
    {
        void *die;             // Dwarf_Die::addr; the unit's entry gives the rest
        void *typeDie;         // the entry of its type when that lies in the same unit, else null
        quint64 address;
        QString name;          // with its scope: "g_speed", "tick::calls"
        QString location;
        QString sourceFile;
        int sourceLine;
        bool external;         // visible outside its unit
    };
    // A complete named structure, union or enumeration of a unit.
    struct Definition
    {
        int tag;
        const char *name;      // points into the debug information
        void *die;
    };
    // What one walker thread found, in chunks of bulk memory rather than in the thread's heap,
    // which would keep their pages after the parse (the more, the more units a parse hands
    // that thread); each unit it walked takes a run of each list.
    struct WalkStore
    {
        CBulkChunks<Found> variables;
        CBulkChunks<Definition> definitions;
        CBulkChunks<void *> enumerations;   // named enumerations and typedefs of anonymous ones
    };
    struct Run
    {
        size_t begin = 0;
        size_t end = 0;
    };
    // What the walk of one unit found, in the order of its entries: runs of its walker's store.
    struct UnitScan
    {
        int store = 0;
        Run variables;
        Run definitions;
        Run enumerations;
        bool walked = false;
        bool skippedDeepScopes = false;
    };

private:
    // Threads that walk units at most, the calling one included.
    static constexpr int kMaxWalkers = 8;
    // Bytes of debug entries that make a further walker worth its thread.
    static constexpr qint64 kEntryBytesPerWalker = qint64(512) << 10;
    // Further walkers only for units this large on average. libdw finds a unit in a handle by
    // reading every unit in front of it, and keeps about a kilobyte for each: a further handle
    // costs that for nearly every unit of the file, which for many small units (a firmware of a
    // hundred thousand C files) is more memory than the whole parse otherwise takes, and more
    // time than walking them on one thread.
    static constexpr qint64 kMinUnitBytesForWalkers = qint64(16) << 10;

    // The units are walked side by side, each on one thread with a libdw handle of its own
    // (libdw keeps what it has read of a unit in the handle, so one handle is never used by
    // two threads at once); the results are then taken in unit order.
    void WalkUnits(std::vector<WalkStore> &stores, std::vector<UnitScan> &scans);
    void Walk(Dwarf_Die *unitDie, int unit, WalkStore &store, UnitScan &out) const;
    void Collect(std::vector<WalkStore> &stores, std::vector<UnitScan> &scans);
    bool MakeNamesUnique();
    bool StaticAddress(CDieAttributes &variable, const Unit &unit, quint64 *address) const;

    const CElfImage &m_image;
    Dwarf *m_dwarf = nullptr;
    std::vector<Dwarf *> m_workerDwarfs;   // the other walkers' handles
    CTypeTable m_types;
    QVector<Unit> m_units;
    CBulkVector<CTopVariable> m_variables;
    bool m_skippedDeepScopes = false;
};
Q_DECLARE_TYPEINFO(CDwarfScanner::Unit, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(CDwarfScanner::Found, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(CDwarfScanner::Definition, Q_PRIMITIVE_TYPE);
