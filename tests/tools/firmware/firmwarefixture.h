#pragma once

#include "agentclient.h"
#include "firmwaresymbols.h"
#include "qemutarget.h"

#include <QByteArray>
#include <QString>

#include <functional>

// In a test's initTestCase: skips when the firmware cannot run here, else boots it and fails
// when that does not work.
#define FIRMWARE_BOOT_OR_SKIP(fixture)                                                            \
    do {                                                                                        \
        const QString skipReason = CFirmwareFixture::SkipReason();                              \
        if (!skipReason.isEmpty())                                                              \
            QSKIP(qPrintable(skipReason));                                                      \
        QString bootError;                                                                      \
        QVERIFY2((fixture).Boot(bootError), qPrintable(bootError));                             \
    } while (false)

// One booted firmware for a test program: the emulator, the agent connection and the symbol
// table, plus the host side of the RTT ring buffers done with plain memory accesses.
class CFirmwareFixture
{
public:
    // How long a test waits for something the firmware does in its own time. Generous: on a
    // loaded machine the emulated clock falls behind.
    static constexpr int WAIT_MS = 30000;

    // What a test must skip for (missing emulator or image); empty when the firmware can run.
    static QString SkipReason() { return CQemuTarget::MissingPrerequisites(); }

    // Starts the emulator, loads the symbols and connects to the agent.
    bool Boot(QString &error);

    // Address of a symbol; 0 (and a failed QVERIFY in the caller's check) when absent.
    quint32 Addr(const QString &name) const { return m_symbols.Address(name); }

    // An RTT buffer descriptor as the control block holds it.
    struct RttDesc
    {
        quint32 name = 0;
        quint32 buffer = 0;
        quint32 size = 0;
        quint32 wrOff = 0;
        quint32 rdOff = 0;
        quint32 flags = 0;
    };
    // The descriptor of up (or down) channel, found from the counts in the control block;
    // descAddr, when given, gets its address.
    bool ReadRttDesc(bool up, int channel, RttDesc &desc, QString &error, quint32 *descAddr = nullptr);
    // Takes everything pending in an up buffer and advances its read offset.
    bool RttRead(int channel, QByteArray &out, QString &error);
    // Writes data into a down buffer (all of it, or fails when it does not fit).
    bool RttWrite(int channel, const QByteArray &data, QString &error);
    // Reads an up buffer until done(collected) holds or timeoutMs passes.
    bool RttCollect(int channel, int timeoutMs, const std::function<bool(const QByteArray &)> &done,
                    QByteArray &collected, QString &error);

    // Reads a byte, half-word or word until it equals expected or timeoutMs passes; the last
    // value read is left in last.
    bool WaitForU8(quint32 addr, quint8 expected, int timeoutMs, quint8 &last, QString &error);
    bool WaitForU32(quint32 addr, quint32 expected, int timeoutMs, quint32 &last, QString &error);

    CQemuTarget m_qemu;
    CAgentClient m_agent;
    CFirmwareSymbols m_symbols;

private:
    bool RttDescAddr(bool up, int channel, quint32 &addr, QString &error);
    template<typename T>
    bool WaitFor(quint32 addr, T expected, int timeoutMs, T &last, QString &error);
};
