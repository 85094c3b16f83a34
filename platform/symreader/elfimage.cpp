/*
 * Opens the bytes of an ELF file with libelf and checks its header, section table and section
 * bounds against the file's size. Load() tests the raw bytes first and ends in CheckHeaders(),
 * which fills and sorts the table of allocated sections that SectionIndexAt() searches. Release()
 * drops the handle and the bytes but leaves that table.
 */
#include "elfimage.h"

#include <elf.h>
#include <gelf.h>

#include <algorithm>
#include <utility>
#include <cstring>

namespace {

bool InitLibelf()
{
    // libelf needs this call before any other use; the static makes it run once, even with several
    // threads.
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    return ready;
}

QString LibelfError()
{
    return QString::fromUtf8(elf_errmsg(-1));
}

} // namespace

CElfImage::~CElfImage()
{
    Release();
}

void CElfImage::Release()
{
    // The handle goes before the bytes it reads from; the null afterwards lets the destructor call
    // this again.
    if (m_elf)
        elf_end(m_elf);
    m_elf = nullptr;
    m_bytes = QByteArray();
}

bool CElfImage::HasElfMagic(const QByteArray &head)
{
    return head.size() >= SELFMAG && std::memcmp(head.constData(), ELFMAG, SELFMAG) == 0;
}

CElfImage::Failure CElfImage::Load(QByteArray bytes, QString &detail, bool inPlace)
{
    m_bytes = std::move(bytes);
    if (!HasElfMagic(m_bytes))
        return NotElf;
    if (m_bytes.size() < EI_NIDENT)
        return Truncated;
    const unsigned char elfClass = static_cast<unsigned char>(m_bytes.at(EI_CLASS));
    const qsizetype headerSize = elfClass == ELFCLASS64 ? qsizetype(sizeof(Elf64_Ehdr))
                                                        : qsizetype(sizeof(Elf32_Ehdr));
    if (elfClass != ELFCLASS32 && elfClass != ELFCLASS64)
        return NotElf;
    m_bigEndian = static_cast<unsigned char>(m_bytes.at(EI_DATA)) == ELFDATA2MSB;
    if (m_bytes.size() < headerSize)
        return Truncated;
    if (!InitLibelf()) {
        detail = LibelfError();
        return NotElf;
    }
    // libelf may swap the bytes of a foreign-endian file in place: m_bytes is our own copy,
    // or memory the caller gave for that.
    char *data = inPlace ? const_cast<char *>(m_bytes.constData()) : m_bytes.data();
    // elf_memory() does not copy, so m_bytes must stay unchanged until elf_end().
    m_elf = elf_memory(data, size_t(m_bytes.size()));
    if (!m_elf || elf_kind(m_elf) != ELF_K_ELF) {
        detail = LibelfError();
        return NotElf;
    }
    return CheckHeaders(detail);
}

CElfImage::Failure CElfImage::CheckHeaders(QString &detail)
{
    GElf_Ehdr header;
    if (!gelf_getehdr(m_elf, &header)) {
        detail = LibelfError();
        return Truncated;
    }
    const quint64 fileSize = quint64(m_bytes.size());
    if (header.e_shoff == 0)
        return NoDebugInfo;
    // Also keeps the subtraction in the table check below from wrapping.
    if (header.e_shoff >= fileSize)
        return Truncated;
    size_t count = 0;
    size_t names = 0;
    if (elf_getshdrnum(m_elf, &count) != 0 || elf_getshdrstrndx(m_elf, &names) != 0) {
        detail = LibelfError();
        return Truncated;
    }
    // Dividing avoids an overflowing product: with 1000 bytes, a table at 800 and entries of 40,
    // five fit and a count of six is Truncated.
    if (header.e_shentsize == 0 || (fileSize - header.e_shoff) / header.e_shentsize < count)
        return Truncated;
    if (header.e_type == ET_REL)
        return Relocatable;

    bool hasDebugInfo = false;
    Elf_Scn *scn = nullptr;
    while ((scn = elf_nextscn(m_elf, scn)) != nullptr) {
        GElf_Shdr section;
        if (!gelf_getshdr(scn, &section)) {
            detail = LibelfError();
            return Truncated;
        }
        // SHT_NOBITS sections such as .bss take no room in the file, so their size says nothing
        // about truncation. Offset and size are compared without adding them, as the sum could
        // overflow.
        if (section.sh_type != SHT_NOBITS
            && (section.sh_offset > fileSize || section.sh_size > fileSize - section.sh_offset))
            return Truncated;
        const char *name = elf_strptr(m_elf, names, section.sh_name);
        if (!name)
            continue;
        if (std::strcmp(name, ".debug_info") == 0 || std::strcmp(name, ".zdebug_info") == 0)
            hasDebugInfo = section.sh_size > 0;
        if ((section.sh_flags & SHF_ALLOC) && section.sh_size > 0)
            m_sections.append({section.sh_addr, section.sh_addr + section.sh_size,
                               QString::fromUtf8(name)});
    }
    if (!hasDebugInfo)
        return NoDebugInfo;
    std::sort(m_sections.begin(), m_sections.end(),
              [](const Section &a, const Section &b) { return a.start < b.start; });
    return None;
}

int CElfImage::SectionIndexAt(quint64 address) const
{
    // Finds the first section that starts after the address; the one before it is the only
    // candidate. With sections 0x100-0x200 and 0x300-0x400, address 0x250 steps back to the first,
    // lies past its end and gives -1.
    auto it = std::upper_bound(m_sections.cbegin(), m_sections.cend(), address,
                               [](quint64 a, const Section &s) { return a < s.start; });
    if (it == m_sections.cbegin())
        return -1;
    --it;
    return address < it->end ? int(it - m_sections.cbegin()) : -1;
}
