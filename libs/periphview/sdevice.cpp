/*
 * Owns the tree of peripherals and runs the operations that cover a whole chip: loading, clearing,
 * copying, spreading read values and listing registers. Both loaders hand this object to a
 * CSvdParser, which fills it. Values and ticks live in the registers, so CollectRegs says what to
 * read and SetRegValues takes the result back.
 */
#include "sdevice.h"

#include "svdparser.h"

namespace {

QString Hex8(uint v)
{
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

SDevice::SDevice() : SData(KindDevice) {}

SDevice::SDevice(const SDevice *other) : SData(KindDevice)
{
    if (!other)
        return;
    CopyData(other);
    vendor = other->vendor;
    vendorID = other->vendorID;
    series = other->series;
    version = other->version;
    licenseText = other->licenseText;
    m_defaults = other->m_defaults;
    peripherals.reserve(other->peripherals.size());
    for (const SPeripheral *p : other->peripherals) {
        // The copied registers come without a base address, so Addr() is right only after the next
        // call.
        auto *copy = new SPeripheral(p);
        copy->InitRegisterBaseAddr();
        peripherals.append(copy);
    }
}

SDevice::~SDevice()
{
    qDeleteAll(peripherals);
}

bool SDevice::LoadSvd(const QString &path, QString *error)
{
    CSvdParser parser(this);
    const bool ok = parser.Load(path, CSvdParser::WholeDevice);
    // Written on success too, so a caller's old text does not survive.
    if (error)
        *error = parser.ErrorText();
    return ok;
}

bool SDevice::LoadArmSvd(const QString &path, QString *error)
{
    CSvdParser parser(this);
    const bool ok = parser.Load(path, CSvdParser::PeripheralsOnly);
    if (error)
        *error = parser.ErrorText();
    return ok;
}

void SDevice::DeInit()
{
    name.clear();
    description.clear();
    vendor.clear();
    vendorID.clear();
    series.clear();
    version.clear();
    licenseText.clear();
    checked = false;
    m_defaults = RegisterDefaults();
    // Deletes the registers and fields as well; pointers to them kept elsewhere, as in tree rows,
    // are dead from here on.
    qDeleteAll(peripherals);
    peripherals.clear();
}

void SDevice::SetRegValues(const QMap<uint, uint> &values)
{
    if (values.isEmpty())
        return;
    for (SPeripheral *p : qAsConst(peripherals)) {
        for (SRegister *r : qAsConst(p->registers)) {
            // Registers whose address was not read keep their value.
            const auto it = values.constFind(r->Addr());
            if (it != values.constEnd())
                r->SetValue(it.value());
        }
    }
}

// Appends without clearing the list first; a register's own tick decides, not its peripheral's.
void SDevice::CollectRegs(QList<uint> &addrs) const
{
    for (const SPeripheral *p : peripherals) {
        for (const SRegister *r : p->registers) {
            if (r->checked)
                addrs.append(r->Addr());
        }
    }
}

void SDevice::CollectLines(QStringList &lines) const
{
    for (const SPeripheral *p : peripherals) {
        for (const SRegister *r : p->registers) {
            const QString fullName = p->name + QLatin1Char('.') + r->name;
            // The strings go into one arg call, so a "%2" inside a name is not taken for a
            // placeholder. Names over 25 characters are not cut but push the columns right.
            lines.append(QStringLiteral("%1    0x%2    0x%3")
                             .arg(fullName.leftJustified(25, QLatin1Char(' ')), Hex8(r->Addr()),
                                  Hex8(r->value)));
        }
        // A blank line closes each peripheral, even one without registers.
        lines.append(QString());
    }
}

SPeripheral *SDevice::FindPeriph(const QString &periphName) const
{
    if (periphName.isEmpty())
        return nullptr;
    for (SPeripheral *p : peripherals) {
        if (p->name == periphName)
            return p;
    }
    return nullptr;
}
