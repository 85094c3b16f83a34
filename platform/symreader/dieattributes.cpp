#include "dieattributes.h"

#include <dwarf.h>

namespace {

// In the order of CDieAttributes::Slot.
constexpr unsigned int kCodes[CDieAttributes::SlotCount] = {
    DW_AT_name,        DW_AT_type,           DW_AT_byte_size,   DW_AT_bit_size,
    DW_AT_bit_offset,  DW_AT_data_bit_offset, DW_AT_data_member_location,
    DW_AT_const_value, DW_AT_count,          DW_AT_upper_bound, DW_AT_lower_bound,
    DW_AT_encoding,    DW_AT_location,       DW_AT_decl_file,   DW_AT_decl_line,
    DW_AT_artificial,  DW_AT_external,       DW_AT_declaration,
};

// The slot of each attribute code below kCodeLimit (the standard codes), -1 for none: a
// look-up for every attribute of every entry read, not a search of kCodes.
constexpr unsigned int kCodeLimit = 0x100;

struct SlotTable
{
    signed char slot[kCodeLimit];

    constexpr SlotTable() : slot()
    {
        for (unsigned int code = 0; code < kCodeLimit; ++code)
            slot[code] = -1;
        for (int i = 0; i < CDieAttributes::SlotCount; ++i)
            slot[kCodes[i]] = static_cast<signed char>(i);
    }
};

constexpr SlotTable kSlots;
static_assert(CDieAttributes::SlotCount < 128, "slots must fit a signed char");

int SlotOf(unsigned int code)
{
    return code < kCodeLimit ? kSlots.slot[code] : -1;
}

} // namespace

CDieAttributes::CDieAttributes(Dwarf_Die *die)
    : m_die(*die)
{
    // A damaged entry stops the walk early; what was read up to there stays usable.
    dwarf_getattrs(&m_die, &CDieAttributes::Collect, this, 0);
}

int CDieAttributes::Collect(Dwarf_Attribute *attr, void *self)
{
    auto *attributes = static_cast<CDieAttributes *>(self);
    const int slot = SlotOf(attr->code);
    if (slot >= 0) {
        // The first of repeated attributes wins, as dwarf_attr finds it.
        if (!attributes->Has(Slot(slot))) {
            attributes->m_attrs[slot] = *attr;
            attributes->m_present |= 1u << slot;
        }
    } else if (attr->code == DW_AT_abstract_origin || attr->code == DW_AT_specification) {
        attributes->m_indirect = true;
    }
    return DWARF_CB_OK;
}

Dwarf_Attribute *CDieAttributes::Find(Slot slot)
{
    if (Has(slot))
        return &m_attrs[slot];
    if (!m_indirect)
        return nullptr;
    return dwarf_attr_integrate(&m_die, kCodes[slot], &m_inherited);
}

const char *CDieAttributes::Name()
{
    Dwarf_Attribute *attr = Find(AtName);
    return attr ? dwarf_formstring(attr) : nullptr;
}

bool CDieAttributes::TypeDie(Dwarf_Die *result)
{
    Dwarf_Attribute *attr = Find(AtType);
    return attr && dwarf_formref_die(attr, result) != nullptr;
}

bool CDieAttributes::Unsigned(Slot slot, Dwarf_Word *value)
{
    Dwarf_Attribute *attr = Find(slot);
    return attr && dwarf_formudata(attr, value) == 0;
}

bool CDieAttributes::Flag(Slot slot)
{
    Dwarf_Attribute *attr = Find(slot);
    bool flag = false;
    return attr && dwarf_formflag(attr, &flag) == 0 && flag;
}
