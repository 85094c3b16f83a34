#pragma once

#include "sdevice.h"
#include "xmlscanner.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QVector>

// Reads a CMSIS-SVD file into an SDevice. Faults inside the file (bad numbers, missing
// names, unresolvable or looping derivedFrom) are collected with their line; an element
// whose address or bit position is unusable is left out, everything else is kept.
class CSvdParser
{
    Q_DECLARE_TR_FUNCTIONS(CSvdParser)

public:
    enum Scope { WholeDevice, PeripheralsOnly };

    // Arrays larger than this are taken as a fault in the file.
    static constexpr uint kMaxDim = 65536;
    // Totals over the device, copies made by dim arrays and derivedFrom included: a small
    // file must not be able to make the model exhaust the memory. The largest real
    // descriptions stay far below.
    static constexpr qint64 kMaxRegisters = 1 << 17;
    static constexpr qint64 kMaxFields = 1 << 20;
    static constexpr qint64 kMaxEnumValues = 1 << 20;
    // Larger files are refused before they are read.
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    explicit CSvdParser(SDevice *device);
    ~CSvdParser();
    CSvdParser(const CSvdParser &) = delete;
    CSvdParser &operator=(const CSvdParser &) = delete;

    bool Load(const QString &path, Scope scope);
    QString ErrorText() const;

    // Number notations of the file, blanks around allowed: "0x" hexadecimal, "0b" or "#"
    // binary, else decimal; a number must fit 32 bits.
    static bool ParseUInt(const char *text, int size, uint &out);
    // Hexadecimal digits with an optional "0x".
    static bool ParseHex(const char *text, int size, uint &out);
    static bool ParseHex(const QString &text, uint &out);
    static bool ParseDec(const char *text, int size, uint &out);

private:
    enum PropBit : quint8 { PropSize = 1, PropAccess = 2, PropReset = 4, PropResetMask = 8 };
    enum GivenBit : uint {
        GivenVersion = 1, GivenDescription = 2, GivenGroup = 4, GivenBase = 8, GivenSize = 16,
        GivenAccess = 32, GivenBlock = 64, GivenInterrupt = 128
    };
    enum State { Open, Busy, Done };
    enum Form { AnyForm, HexForm };

    // Register properties in force at one level of the description.
    struct Props
    {
        uint size = 0;
        QString access;
        uint resetValue = 0;
        uint resetMask = 0;
        quint8 given = 0;
    };

    // A peripheral as its own element states it, before derivedFrom is resolved.
    struct Pending
    {
        SPeripheral *own = nullptr;
        bool derived = false;
        QString derivedFrom;
        qint64 at = 0; // byte offset of the element, for messages
        uint given = 0;
        Props props;
        QVector<quint8> regGiven;
        State state = Open;
        bool loopBreak = false;
        SPeripheral *result = nullptr;
        Props effective;
    };

    // What a register or a peripheral adds to the model's totals.
    struct Cost
    {
        qint64 registers = 0;
        qint64 fields = 0;
        qint64 enumValues = 0;
    };

    // The text of an element, as bytes of the file where possible.
    struct Bytes
    {
        const char *data = nullptr;
        int size = 0;
        QByteArray holder;
        QString ToString() const { return QString::fromUtf8(data, size); }
    };

    void ReadDevice(Scope scope);
    void ReadPeripherals();
    void ReadPeripheral(Pending &p);
    void ReadAddressBlock(SPeripheral *per);
    void ReadInterrupt(SPeripheral *per);
    void ReadRegisters(Pending &p);
    void ReadRegister(Pending &p);
    void ReadField(SRegister *reg, const QString &regWhere);
    void ReadEnumValue(SField *field, const QString &fieldWhere);
    void ParseDimIndex(const QString &text, QStringList &list, qint64 at, const QString &where);
    static bool ParseBinaryPattern(const char *text, int size, QVector<uint> &values);

    void Resolve(int index);
    void Build(int index);
    int FindPending(const QString &name) const;

    bool IsTag(const char *tag) const { return m_xml->NameIs(QLatin1String(tag)); }
    Bytes ReadBytes();
    // Names, descriptions and access texts repeat all over a file; equal texts share one string.
    QString ReadShared(bool trim);
    QString ReadName() { return ReadShared(true); }
    QString ReadText() { return ReadShared(false); }
    // Reads the current element as a number; a bad one is reported with the place `where`
    // names and reads as 0.
    template <typename Where>
    bool ReadNumber(const char *tag, uint &out, Where where, bool leftOut, Form form = AnyForm);
    void AddError(qint64 offset, const QString &message);
    static Cost CostOf(const SRegister *reg);
    static Cost CostOf(const SPeripheral *per);
    // Adds `count` times `cost` to the totals when they stay within the limits; otherwise
    // reports `element` at `offset` as left out (`what` says what of it) and adds nothing.
    bool Admit(const Cost &cost, qint64 count, qint64 offset, const QString &element, const QString &what);

    SDevice *m_device;
    CXmlScanner *m_xml = nullptr;
    QString m_fileName;
    QStringList m_errors;
    int m_errorCount = 0;
    QHash<QByteArray, QString> m_shared;
    QVector<Pending> m_pending;
    QHash<QString, int> m_pendingByName;
    Props m_deviceProps;
    QHash<QString, QString> m_deviceTexts;
    Cost m_total;           // in the device and admitted for it
    Cost m_open;            // read for the register being read, not yet admitted
};
