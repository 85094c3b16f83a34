#pragma once

#include <elfutils/libdw.h>

// The attributes of one DIE that the readers use, gathered in one pass over the entry:
// every dwarf_attr call walks the entry's attribute list from its start, and a missing
// attribute looked up through dwarf_attr_integrate costs three walks.
class CDieAttributes
{
public:
    enum Slot {
        AtName,
        AtType,
        AtByteSize,
        AtBitSize,
        AtBitOffset,
        AtDataBitOffset,
        AtMemberLocation,
        AtConstValue,
        AtCount,
        AtUpperBound,
        AtLowerBound,
        AtEncoding,
        AtLocation,
        AtDeclFile,
        AtDeclLine,
        AtArtificial,
        AtExternal,
        AtDeclaration,
        SlotCount
    };

    explicit CDieAttributes(Dwarf_Die *die);

    // The attribute is on the entry itself.
    bool Has(Slot slot) const { return (m_present & (1u << slot)) != 0; }
    // The attribute on the entry itself, as dwarf_attr finds it; null when it is not there.
    Dwarf_Attribute *Own(Slot slot) { return Has(slot) ? &m_attrs[slot] : nullptr; }
    // The attribute of the entry or, as dwarf_attr_integrate finds it, of the entry that
    // its DW_AT_abstract_origin or DW_AT_specification names; null when there is none.
    // The pointer is valid until the next call.
    Dwarf_Attribute *Find(Slot slot);

    // The name; null when there is none.
    const char *Name();
    // The entry that DW_AT_type names; false when there is none.
    bool TypeDie(Dwarf_Die *result);
    // An unsigned constant; false when it is missing or not a constant.
    bool Unsigned(Slot slot, Dwarf_Word *value);
    // A flag; false when it is missing.
    bool Flag(Slot slot);

private:
    static int Collect(Dwarf_Attribute *attr, void *self);

    Dwarf_Die m_die;
    Dwarf_Attribute m_attrs[SlotCount];
    Dwarf_Attribute m_inherited;
    unsigned int m_present = 0;
    bool m_indirect = false;   // has DW_AT_abstract_origin or DW_AT_specification
};
