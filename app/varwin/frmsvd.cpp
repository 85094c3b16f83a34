/*
 * Turns lists of register addresses and values into link-manager accesses, one register at a time.
 * Both hooks start with OpenUnlessConnected, which tells whether the main window already held the
 * connection, and close the link at the end only when it did not, so a running connection is left
 * open.
 */
#include "frmsvd.h"

#include "imainwindowhost.h"
#include "linkmanager.h"

#include <QByteArray>
#include <QDebug>
#include <QtEndian>

namespace {

constexpr int kRegisterBytes = 4;

// Opens the link unless the main window holds it; false (logged) when it cannot be opened.
bool OpenUnlessConnected(bool &wasConnected)
{
    IMainWindowHost *window = g_mainWindow;
    wasConnected = window && window->IsConnected();
    if (wasConnected || LinkManager::instance()->Open())
        return true;
    qWarning().noquote() << svdform::tr("链路打开失败");
    return false;
}

} // namespace

FrmSvd::FrmSvd(QWidget *parent) : svdform(parent)
{
}

FrmSvd::~FrmSvd() = default;

bool FrmSvd::ReadRegs(QList<unsigned int> addrs, QMap<unsigned int, unsigned int> &values)
{
    bool wasConnected = false;
    if (!OpenUnlessConnected(wasConnected))
        return false;
    LinkManager *link = LinkManager::instance();
    bool result = true;
    for (const unsigned int addr : qAsConst(addrs)) {
        QByteArray buffer;
        // A short answer counts as a failure, since the decoding below takes four bytes.
        if (!link->ReadMem(addr, kRegisterBytes, buffer) || buffer.size() < kRegisterBytes) {
            qWarning() << "ReadRegs failed";
            result = false;
            continue;
        }
        // The bytes 78 56 34 12 give 0x12345678 on a host of either byte order.
        values[addr] = qFromLittleEndian<quint32>(buffer.constData());
    }
    if (!wasConnected)
        link->CloseAll();
    return result;
}

bool FrmSvd::WriteRegs(QList<unsigned int> addrs, QList<unsigned int> values)
{
    if (addrs.size() != values.size()) {
        qWarning() << "WriteRegs error, size not matched";
        return false;
    }
    bool wasConnected = false;
    if (!OpenUnlessConnected(wasConnected))
        return false;
    LinkManager *link = LinkManager::instance();
    bool result = true;
    for (int i = 0; i < addrs.size(); ++i) {
        QByteArray buffer(kRegisterBytes, '\0');
        qToLittleEndian<quint32>(values.at(i), buffer.data());
        if (!link->WriteMem(addrs.at(i), kRegisterBytes, buffer)) {
            result = false;
            // Leaves the loop instead of the method, so that a link opened here is still closed.
            break;
        }
    }
    if (!wasConnected)
        link->CloseAll();
    return result;
}
