#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// Addresses and sizes of the global symbols of a firmware image, read with arm-none-eabi-nm
// (or the host's nm when the cross tools are missing; it reads ARM ELF files as well).
class CFirmwareSymbols
{
public:
    // Runs nm on the image; false with a reason when nm is missing, fails, or lists nothing.
    bool Load(const QString &elfPath, QString &error);

    // 0 for a symbol the image does not have.
    quint32 Address(const QString &name) const { return m_symbols.value(name).address; }
    // Size in bytes; 0 for symbols without a size (labels) and unknown names.
    quint32 Size(const QString &name) const { return m_symbols.value(name).size; }

private:
    struct Symbol
    {
        quint32 address = 0;
        quint32 size = 0;
    };
    QHash<QString, Symbol> m_symbols;
};
