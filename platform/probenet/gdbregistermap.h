#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The registers a GDB server offers, from its target description (the XML documents read
// with qXfer:features:read, following xi:include), or the classic ARM layout of servers that
// have none: r0 to r15 as registers 0 to 15, eight 96-bit FPA registers, fps, and cpsr (xPSR on
// M-profile cores) as register 25.
class CGdbRegisterMap
{
public:
    // Reads one document of the description by its annex name ("target.xml" first).
    using Fetch = std::function<bool(const QString &annex, QByteArray &xml, QString &error)>;

    bool Load(const Fetch &fetch, QString &error);
    void LoadClassicArm();

    // The server's number of a register, by name in any case; -1 when it has none.
    int Number(const QString &name) const;
    // Where the register lies in the reply to "g" (registers in number order); false when a
    // register before it has no known size.
    bool Offset(int number, int &offset, int &bytes) const;
    int Count() const { return m_registers.size(); }

private:
    struct Register
    {
        QString name;
        int number = 0;
        int bits = 0;
    };
    bool LoadDocument(const Fetch &fetch, const QString &annex, int depth, int &next, QString &error);
    void Add(const QString &name, int number, int bits);

    QList<Register> m_registers;
    QHash<QString, int> m_byName; // lower-case name to index
};
