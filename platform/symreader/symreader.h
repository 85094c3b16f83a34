#pragma once

#include "enumhandle.h"
#include "symreader_global.h"
#include "varinfo.h"
#include "varinfolist.h"

#include <QCoreApplication>
#include <QString>

// Reads the global and static variables of a firmware file, with their members, and its
// enumerations: an ELF file with DWARF 2 to 5 debug information (".elf", ".axf", ".out")
// or a linker map (".map", GNU ld or armlink), which has addresses and sizes but no types.
// Each call works on its own data; one object must not be used by two threads at once.
// A large file's compile units are walked on a few threads of the call's own, and its
// records' memory made ahead on another; they touch nothing but the call's data and have
// ended when the call returns.
class SYMREADER_EXPORT SymReader
{
    Q_DECLARE_TR_FUNCTIONS(SymReader)

public:
    // Elements of one array dimension that get records of their own; the array record
    // itself always covers the whole array.
    static constexpr int kMaxArrayElements = 64;
    // Dereferences followed in one name ("a->b->c->d" is three).
    static constexpr int kMaxPointerDepth = 3;
    // Last part of the record that stands where a pointer leads back to a structure that
    // is already being expanded on the same path (its size is 0).
    static const QString &RecursionMarker();
    // Last part of the record (size 0) below a member whose type contains itself, which
    // only a damaged file can describe.
    static const QString &TypeCycleMarker();
    // Records of one variable, and of the whole file. A variable that would need more gets
    // the records up to the limit and then one record (size 0) whose last part is
    // LimitMarker(); once the file's limit is reached, each further variable gets its own
    // record and that marker.
    static constexpr int kMaxRecordsPerVariable = 100000;
    static constexpr int kMaxRecords = 2000000;
    static const QString &LimitMarker();
    // Sizes and offsets above this (1 TiB) only come from a damaged file: such a type is
    // taken as incomplete and such a member is left out.
    static constexpr quint64 kMaxObjectSize = quint64(1) << 40;
    // Larger files are refused before they are read: the parse takes several times the
    // file's size in memory.
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;

    // On success `vars` holds every variable (a parent before its members), sorted by
    // name, and `enums`, when given, holds the file's enumerations; both are replaced.
    // On failure both are left unchanged, the reason is logged and kept in LastError().
    bool DoParse(const QString &path, VarInfoList &vars, EnumHandle *enums,
                 QString *error = nullptr);
    QString LastError() const;

private:
    // The reason of a failure, empty on success.
    QString Parse(const QString &path, VarInfoList &vars, EnumHandle &enums);

    QString m_lastError;
};
