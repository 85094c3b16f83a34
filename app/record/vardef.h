#pragma once

#include "readround.h"
#include "rttdatafield.h"
#include "varvalue.h"

#include <QByteArray>
#include <QList>
#include <QVector>
#include <QMutex>
#include <QString>

#include <atomic>

// What a copy of a record takes from it, held apart from any record: a record's definition,
// display type index, interval and pointer chain, and its function description. A source that
// hands out many copies of records made once keeps these instead of whole records.
struct VarDefinition
{
    QString name;
    QString desc;
    QString funcDesc;
    QString originType;
    QList<quint32> ptrOffsets;
    quint32 addr = 0;
    quint32 length = 0;
    quint32 effectiveAddr = 0;
    quint32 bitSize = 0;
    quint32 bitOffset = 0;
    quint32 ptrOffset = 0;
    qint32 interval = -1;
    int originShowType = 1;
    int showTypeIndex = 1;
    bool isRTT = false;
    bool isPeriph = false;
    bool isRegister = false;
    bool resolved = false;
    bool enumSigned = false;
    bool showTypeSet = false;
    bool onDemand = false;
    bool isPtr = false;
};

// One target variable: its definition, how the views want it shown and read, and its
// run-time data. Values are little-endian in every raw byte array.
//
// Threads: the definition and display settings are written on the GUI thread, the reads
// append samples from the timer thread, the analysis thread takes them and computes values
// and statistics, a write stages its bytes in `raw` in the writing thread. The sample history,
// the display type text, the formula and the pointer-offset chain are guarded by the record's
// own mutex (the innermost lock of the program); the display type index and the statistics
// flag are atomic; the other fields are plain and their readers accept a stale value.
//
// Copies are made only through the copy constructor and CopyFrom.
class VarDef
{
public:
    // At most this many raw samples wait for the analysis; an older one is dropped (and
    // counted) for each sample appended beyond it.
    static constexpr int HISTORY_LIMIT = 65536;

    VarDef();
    // A display record made by a window for a value it shows (RTT series, tool results).
    VarDef(const QString &name, const QString &desc, quint32 addr, quint32 length, bool isNumber);
    // Copies the definition, the display type index, the interval and the pending samples of
    // the source; not its texts of unit, formula or display type, not its statistics.
    explicit VarDef(const VarDef *src);
    VarDef(const VarDef &src);
    // What a copy of a record without pending samples would be, with the function description.
    explicit VarDef(const VarDefinition &definition);
    VarDef &operator=(const VarDef &) = delete;
    ~VarDef() = default;

    // What the copy constructor copies, plus unit and formula; false without a source.
    bool CopyFrom(const VarDef *src);
    // Makes this record what a record made now from the definition would be (VarDef(const
    // VarDefinition &)), keeping only its members: no unit, formula or display type text, no
    // value, statistics, samples, direct read or drop count of its own. Nothing may read or
    // write it meanwhile.
    void RenewAsCopyOf(const VarDefinition &definition);
    // What a copy takes from this record (without its pending samples), and the function
    // description.
    VarDefinition Definition() const;

    // name and desc; addrText hexadecimal, lengthText decimal. False when a number does not
    // parse or the length is 0 (except for the recursion marker record).
    bool Init(const QString &name, const QString &addrText, const QString &lengthText,
              const QString &desc);
    // The same from the numbers themselves: false when one does not fit 32 bits or the length
    // is 0 (except for the recursion marker record).
    bool Init(const QString &name, quint64 address, quint64 length, const QString &desc);

    // Definition.
    bool SetOriginType(const QString &cType);
    bool IsPtr() const;
    void SetIsPtr(bool isPtr);
    quint32 PtrOffset() const;
    void SetPtrOffset(quint32 offset);
    void SetPtrOffsets(const QList<quint32> &offsets);
    void SetPtrOffsetsText(const QString &text);
    // The chain when set; else {ptrOffset} for a pointer; else empty.
    QList<quint32> PtrOffsets() const;
    int PtrDepth() const;
    bool IsPointerType() const;
    bool IsContainerOnly() const;
    bool IsBitField() const { return bitSize > 0 && bitSize < 64; }

    // Display settings. The intervals are where a refresh interval reaches the engine: a text
    // or number that is no refresh interval (IsRefreshInterval) leaves the interval as it
    // was, so no variable is ever handed to the timers with 0 or a negative interval.
    // SetShowType sets the display type whatever the interval text, and returns false (the
    // display type then counts as not set by a view) when the interval was refused.
    bool SetShowType(const QString &typeText, const QString &intervalText);
    void SetShowTypeText(const QString &typeText);
    void SetShowTypeIndex(int index);
    bool SetShowTypeByCType(const QString &cType);
    // The display type text; published under the record's mutex, since the analysis thread
    // sets it (RTT text channels) while the GUI thread reads it.
    QString ShowTypeText() const;
    bool IsShowTypeSet() const { return showTypeSet; }
    bool IsNumber() const { return isNumber; }
    bool IsString() const { return isString; }
    bool IsRTT() const { return isRTT; }
    bool IsOnDemand() const { return onDemand; }
    void SetInterval(int ms);
    void ClearInterval() { interval = -1; }
    // Back to a new record's display settings (no interval, no display type a window set):
    // what a window configured in an earlier collection does not outlive its rows.
    void ClearViewSettings();
    void SetOnDemand(bool flag) { onDemand = flag; }
    void SetUnit(const QString &text) { unit = text; }
    void SetFormula(const QString &text);
    QString Formula() const;
    QString EvalFormula() const;

    // Addresses.
    QString AddrText() const;
    QString EffectiveAddrText() const;

    // Samples (under the mutex). A cyclic read stamps each sample with its read round (number
    // and time, VarHandle), so that samples of several variables taken in one round can be set
    // side by side; other reads give the number 0 and the time of the append.
    void AppendSample(const QByteArray &bytes, const ReadRound &round = ReadRound());
    // Takes the pending samples, and their rounds when asked for, giving the record the lists
    // handed in (emptied first) as room for the next ones.
    void SwapHistory(QList<QByteArray> &list, QList<ReadRound> *rounds = nullptr);
    void TakeHistory(QList<QByteArray> &list) const;
    // A read of the variable apart from the cyclic reads (a tool's read now), with the time its
    // answer came: NewestSample weighs it against the cyclic samples.
    void NoteDirectRead(const QByteArray &bytes, qint64 timeUs);
    // The newest sample not analysed yet, or the newest direct read, with its time (a cyclic
    // sample's round began then, a direct read had its answer by then); false when neither is
    // newer than timeUs. Cyclic samples are stamped when their round began and direct reads when
    // they were answered: a round that began after a direct read was answered read the target
    // later, so picking by these times never picks a value older than one picked before.
    bool NewestSample(qint64 afterUs, QByteArray &bytes, qint64 &timeUs) const;
    bool HasNewData() const { return m_newData.load(std::memory_order_acquire) != 0; }
    // Milliseconds since the last sample was appended (SteadyMs); -1 before the first.
    qint64 SampleAgeMs() const;
    // Whether the last value is older than the refresh interval plus budgetMs, or there is
    // none yet: a reader outside the windows is told so rather than given it as the target's
    // value now.
    bool IsStale(int budgetMs) const;
    // Samples dropped at the history limit since the record was made.
    quint64 DroppedSamples() const;

    // Values and statistics. The value x as the C type holds it becomes lastVal, or the
    // formula's result (a double) where the formula uses x; the statistics take it exactly.
    VarValue ApplyFormula(const VarValue &x, bool updateStats);
    double ApplyFormula(double x, bool updateStats);
    void ResetStats();
    // Whether the analysis has given the record a value (lastVal) since it was made.
    bool HasValue() const { return m_hasValue.load(std::memory_order_acquire); }

    // Conversions. A bit field (bitSize 1..63) is taken from the byte at bitOffset / 8 of the
    // given bytes, from bit bitOffset % 8 there, in every conversion; a signed field is
    // sign-extended from its bit size. Bytes missing at the end of a short buffer read as 0.
    // The value as the C type holds it (the origin display type: unsigned, signed, enumeration
    // of its sign, float or double).
    VarValue DecodeValue(const QByteArray &bytes) const;
    double RawToDouble(const QByteArray &bytes) const;
    double RawToUnsigned(const QByteArray &bytes, int len = 0) const;
    double RawToSigned(const QByteArray &bytes, int len = 0) const;
    double RawToReal(const QByteArray &bytes, int len = 0) const;
    // The C type is unsigned (as the analysis decodes it): an unsigned integer or bit field, or
    // an enumeration without negative enumerators.
    bool IsUnsignedOrigin() const;
    // For a value read from the byte at bitOffset / 8: the field's bits.
    quint64 ExtractBits(quint64 value) const;
    QString FormatRaw(const QByteArray &bytes) const;
    // FormatRaw in another display type, the record's own left as it is.
    QString FormatRawAs(const QByteArray &bytes, int showType) const;
    // The bytes as a window shows the record's value in that display type: a number through the
    // record's formula (no statistics change), anything else as FormatRawAs.
    QString FormatRawValue(const QByteArray &bytes, int showType) const;
    // The value in the record's display type: integer types from its bits (a float or double
    // rounded), Real in full precision (VarValue::Text); "" for no value.
    QString FormatValue(const VarValue &value) const;
    QString FormatValue(double value) const;
    // FormatValue for a display type index, a width in bytes and a C type text given apart from
    // any record (a view that formats a number after the record may be gone).
    static QString FormatNumber(const VarValue &value, int showType, qint64 length,
                                const QString &originType);
    static QString FormatNumber(double value, int showType, qint64 length, const QString &originType);
    QString HexText(quint64 value) const;
    QString BinaryText(quint64 value) const;
    QString SignedArrayText(const QByteArray &bytes, int elementSize, int base,
                            const QString &prefix) const;
    QString UnsignedArrayText(const QByteArray &bytes, int elementSize, int base,
                              const QString &prefix) const;
    // Whole elements of stride bytes (`length` when 0 or less), each decoded from its first
    // `length` bytes by the C type; a trailing partial element is not decoded.
    QList<double> DecodeSamples(const QByteArray &block, int stride = 0) const;
    QList<double> ParseRecord(const QByteArray &data, const RttDataFields &fields,
                              int &position) const;
    // The same, each value as its field's type holds it.
    QVector<VarValue> ParseRecordValues(const QByteArray &data, const RttDataFields &fields,
                                        int &position) const;

    // Write preparation. The text is read as the display type a window shows the record in
    // (Hex and Binary: bit patterns in their base, Signed: the signed view of the width too);
    // a record that no window shows (the last collection of the watching windows did not
    // configure it) reads the text as a value of its own C type. The number is then stored as
    // the C type holds it:
    // - an integer (or bit field) of n bits takes what its type holds, 0 .. 2^n - 1 for an
    //   unsigned type or an enumeration without negative enumerators, -2^(n-1) .. 2^(n-1) - 1
    //   for a signed one; Hex, Binary and Unsigned texts take the bit patterns of the width; a
    //   number with a fraction or an exponent is rounded to the nearest whole number, halves
    //   upward; a bool takes 0 and 1 only;
    // - a float or double takes the number rounded to its precision, whatever the display
    //   type: never an integer's bits;
    // - a number that does not round to a finite value the type holds (an overflow, a non-zero
    //   number that would be stored as 0) is out of range.
    //
    // ConvertText leaves the record untouched: on success bytes holds `length` bytes (a bit
    // field's bits in place, the other bits 0) and stored the value as stored (the text itself
    // when it was stored exactly, else the stored number); on failure error says why (a text
    // that is no number, a number out of range with the range the variable takes, a width or
    // display type that cannot be written).
    bool ConvertText(const QString &text, QByteArray &bytes, QString *stored = nullptr,
                     QString *error = nullptr) const;
    // ConvertText into `raw`; `raw` is unchanged on failure.
    bool TextToRaw(const QString &text);
    // An unsigned text in the base: the bit patterns of the width.
    bool TextToRawInt(const QString &text, int base);
    void MergeBitField(const QByteArray &current);

    // Definition.
    QString name;
    QString desc;
    QString funcDesc;
    QList<VarDef *> children; // not owned
    bool isRTT = false;
    bool isNumber = false;
    bool isString = false;
    bool isPeriph = false;
    bool isRegister = false;
    quint32 addr = 0;
    quint32 length = 0;
    quint32 effectiveAddr = 0;
    bool resolved = false;
    quint32 bitSize = 0;
    quint32 bitOffset = 0;
    QString originType;
    int originShowType = 1;

    // Display settings. The index is read by every conversion on any thread; the text behind it
    // is kept under the mutex (ShowTypeText).
    std::atomic<int> showTypeIndex{1};
    QString unit;
    qint32 interval = -1;

    // Run-time data.
    QByteArray raw;
    // The last value and the extremes as the C type (or the formula) gave them; no value
    // before the first. The average is a double (the sum of the values as doubles over count).
    VarValue lastVal;
    // When the read round of lastVal began (SteadyUs); 0 before the first.
    qint64 lastTimeUs = 0;
    VarValue maxVal;
    VarValue minVal;
    double avgVal = 0.0;
    // The average as a value to show; no value before the first.
    VarValue AverageValue() const { return count > 0 ? VarValue::FromDouble(avgVal) : VarValue(); }
    std::atomic<bool> statsChanged{true};
    double sum = 0.0;
    qint32 count = 0;
    bool showTypeSet = false;
    // Left out of the cyclic reads; the GUI thread sets it while the timer thread plans reads.
    std::atomic<bool> onDemand{false};

private:
    void CopyDefinition(const VarDef &src);
    // Definition(), with m_mutex held by the caller.
    VarDefinition HeldDefinition() const;
    // The definition's fields (not the function description) and the pending samples given.
    void ApplyDefinition(const VarDefinition &definition, const QList<QByteArray> &history,
                         const QList<ReadRound> &historyRounds);
    quint64 DecodeUnsigned(const char *data, int size, int width) const;
    qint64 DecodeSigned(const char *data, int size, int width) const;
    VarValue DecodeByOrigin(const char *data, int size) const;
    double DecodeReal(const char *data, int size, int width) const;
    QString ArrayText(const QByteArray &bytes, int elementSize, int base, const QString &prefix,
                      bool isSigned) const;
    // Which values an integer write takes (see ConvertText).
    enum WriteRange { RANGE_PATTERN, RANGE_SIGNED_VIEW, RANGE_VALUE };
    struct WriteOutcome;
    // realAsNumber: a float or double variable takes the number (else the bit pattern).
    bool ConvertNumber(const QString &text, int base, WriteRange range, bool realAsNumber,
                       WriteOutcome &out) const;
    // The magnitudes of the most negative and the largest whole value the range takes; false
    // with the reason when the width or the bit field cannot be written.
    bool IntegerLimits(WriteRange range, quint64 &mostNegative, quint64 &largest,
                       QString &error) const;
    static QString IntegerRangeText(quint64 mostNegative, quint64 largest);
    bool StoreWhole(const QString &text, bool negative, quint64 magnitude, bool exact,
                    WriteRange range, WriteOutcome &out) const;
    bool StoreReal(const QString &text, double value, bool exact, WriteOutcome &out) const;

    // An enumeration with a negative enumerator (decoded and written as signed); set with the
    // C type, from the enumeration table of that moment.
    bool m_enumSigned = false;
    std::atomic<bool> m_hasValue{false};

    mutable QMutex m_mutex;
    // Guarded by m_mutex.
    bool m_isPtr = false;
    quint32 m_ptrOffset = 0;
    QList<quint32> m_ptrOffsets;
    QString m_showType;
    QString m_formula;
    QString m_evalFormula;
    QList<QByteArray> m_history;
    QList<ReadRound> m_historyRounds; // the read round of each sample of m_history
    QByteArray m_direct;              // NoteDirectRead
    qint64 m_directTimeUs = 0;
    quint64 m_dropped = 0;
    // Set under m_mutex; HasNewData reads it without.
    std::atomic<int> m_newData{0};
    // SteadyMs of the last sample appended; 0 before the first.
    std::atomic<qint64> m_lastSampleMs{0};
};
