#pragma once

#include "enumtable.h"

#include <QByteArray>
#include <QString>

class EnumHandle;

// Keeps the two writers of the program's enumeration table g_enumHandle apart: the model-file
// form replaces the enumerations of the debug information as a whole on every load, the
// register-variable form adds the enumerated values of register fields and never removes
// one. A model-file load therefore leaves the register enumerations in place, and a chip
// change leaves the ones of the debug information. Where both name the same enumeration the
// register values are laid over those of the debug information.
//
// GUI thread only. The analysis thread formats enumeration values while it holds the engine
// mutex, so every change to g_enumHandle is made under that mutex.
class CEnumSources
{
public:
    // The enumerations of the debug information, in place of the ones set before.
    static void ReplaceModelEnums(const EnumHandle &enums);
    // Takes the enumerations of the debug information out of the table for the time a new
    // file is read, returned packed into one block: the many small pieces they are made of
    // would otherwise stand among the reader's memory. RestoreModelEnums puts them back when
    // the file is refused; ReplaceModelEnums of the new file's enumerations drops them.
    static QByteArray SetModelEnumsAside();
    static void RestoreModelEnums(const QByteArray &packed);
    // Enumerated values of register fields, added to what is there; an earlier text of the
    // same value is replaced.
    static void AddRegisterEnums(const EnumTable &entries);

    // What each source contributed (for tests and diagnostics).
    static EnumTable ModelEnums();
    static EnumTable RegisterEnums();

private:
    CEnumSources() = delete;
    static void ReplaceModelTable(const EnumTable &incoming);
};
