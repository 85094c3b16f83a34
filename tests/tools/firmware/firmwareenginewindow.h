#pragma once

#include "fakeenginewindow.h"
#include "firmwaresymbols.h"
#include "qemutarget.h"
#include "varinfolist.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

class CFaultProxy;
class CLinkAdaptor;
class VarDef;

// The test firmware on the program's whole road: its ELF read by the debug-information
// reader, its variables registered in the engine as the code-variables tab registers them
// (with the RTT channel records of the user-defined tab), the emulator started, and the
// TCP-client link connected to the emulated UART through the main window's connect sequence.
// The window answers GetVarAddr from the engine, as the program's main window does.
//
// The destructor disconnects, empties the engine's variable set and stops the emulator, so a
// test that keeps the window stops the emulator on every way out.
class FirmwareEngineWindow : public FakeEngineWindow
{
public:
    // How long a test waits for something the firmware does in its own time. Generous: on a
    // loaded machine the emulator can stall for seconds.
    static constexpr int WAIT_MS = 30000;

    FirmwareEngineWindow();
    ~FirmwareEngineWindow() override;

    // Why the firmware cannot run here; empty when it can.
    static QString SkipReason();

    // Tests boot it with FIRMWARE_BOOT_OR_SKIP (firmwarefixture.h).
    bool Boot(QString &error);

    // Makes the engine read these records (at their intervals), as the watching windows pick
    // them: each gets the display type of its C type. The members of the records named in
    // withMembers get their display types too, as a watch tree gives them. The analysis in
    // flight is finished and what arrived so far forgotten first.
    void Watch(const PollPicks &picks, const QStringList &withMembers = QStringList());
    // Stops the cyclic reads and lets the analysis deliver every sample read so far; false
    // when that does not finish. Watch starts the reads again.
    bool Quiesce();

    // The engine's record of that name; null when there is none.
    VarDef *Var(const QString &name) const;
    // One read of a variable by name through the link manager (the main window's read-once),
    // decoded by the record's C type.
    bool ReadValue(const QString &name, double &value);
    // The current link (the TCP client).
    CLinkAdaptor *Link() const;
    // An RTT up channel read through the link, handed to the engine's record of that channel
    // as the read worker hands a channel it can read; false when the ring read fails.
    bool FeedChannel(int channel);

    quint32 GetVarAddr(const QString &name) const override;

    // Names GetVarAddr does not know (a firmware without those symbols).
    QSet<QString> hiddenVars;
    // When set before Boot, the link reaches the emulated UART through this proxy.
    CFaultProxy *proxy = nullptr;
    // Address of a global from the ELF's symbol table, beside the debug information.
    quint32 SymbolAddr(const QString &name) const;
    // The emulated UART's port on 127.0.0.1.
    quint16 Port() const { return m_qemu.Port(); }

private:
    VarInfoList m_infos;
    CFirmwareSymbols m_symbols;
    CQemuTarget m_qemu;
};
