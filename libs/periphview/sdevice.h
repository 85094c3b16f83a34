#pragma once

#include "sdata.h"
#include "senumvalue.h"
#include "sfield.h"
#include "speripheral.h"
#include "sregister.h"

#include <QList>
#include <QMap>
#include <QStringList>

class CSvdParser;

// A chip's register description: peripherals, registers, fields and enumerated values.
class PERIPHVIEW_EXPORT SDevice : public SData
{
public:
    QString vendor;
    QString vendorID;
    QString series;
    QString version;
    QString licenseText;
    QList<SPeripheral *> peripherals;

    SDevice();
    explicit SDevice(const SDevice *other);
    ~SDevice();
    SDevice(const SDevice &) = delete;
    SDevice &operator=(const SDevice &) = delete;

    // Reads a device file (".svd") into this device. Returns false when the file cannot be
    // read or holds faults; `error` then names each fault. Whatever was sound is kept.
    bool LoadSvd(const QString &path, QString *error = nullptr);
    // Reads only the "peripherals" element of a reduced file (".armsvd") and appends them.
    bool LoadArmSvd(const QString &path, QString *error = nullptr);
    void DeInit();

    void SetRegValues(const QMap<uint, uint> &values);
    void CollectRegs(QList<uint> &addrs) const;
    void CollectLines(QStringList &lines) const;

private:
    friend class CSvdParser;

    // Register defaults the device file gives for registers that state none.
    struct RegisterDefaults
    {
        uint size = 0;
        QString access;
        uint resetValue = 0;
        uint resetMask = 0;
    };

    SPeripheral *FindPeriph(const QString &periphName) const;

    RegisterDefaults m_defaults;
};
