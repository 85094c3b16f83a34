#pragma once

#include <libelf.h>

#include <QByteArray>
#include <QString>
#include <QVector>

// A firmware ELF file held in memory (a snapshot: a rebuild that rewrites the file while
// it is read cannot disturb it), checked for completeness before anything reads it.
class CElfImage
{
public:
    enum Failure { None, NotElf, Truncated, Relocatable, NoDebugInfo };

    CElfImage() = default;
    ~CElfImage();
    CElfImage(const CElfImage &) = delete;
    CElfImage &operator=(const CElfImage &) = delete;

    static bool HasElfMagic(const QByteArray &head);

    // Takes the file's bytes; on failure tells why, with libelf's words in `detail`. With
    // `inPlace` the bytes are raw data (QByteArray::fromRawData) in writable memory of the
    // caller's own that stays until Release(); they are used in place.
    Failure Load(QByteArray bytes, QString &detail, bool inPlace = false);

    Elf *Handle() const { return m_elf; }
    bool IsBigEndian() const { return m_bigEndian; }
    // The allocated section that holds the address; -1 when none does.
    int SectionIndexAt(quint64 address) const;
    const QString &SectionName(int index) const { return m_sections.at(index).name; }

    // Gives the file's bytes back; only the section table stays. Nothing that reads the
    // file (libdw included) may be open any more.
    void Release();

private:
    struct Section
    {
        quint64 start;
        quint64 end;
        QString name;
    };

    Failure CheckHeaders(QString &detail);

    QByteArray m_bytes;
    Elf *m_elf = nullptr;
    QVector<Section> m_sections;
    bool m_bigEndian = false;
};
