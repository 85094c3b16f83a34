/*
 * Lets the Bluetooth type be selected and described like a working link while opening it fails
 * with a warning. Its transactions fail at once without going through TransactRead or
 * TransactWrite, so no sequence number is used and the link's pace stays untouched.
 */
#include "linkble.h"

#include "globalparams.h"
#include "linkstatetext.h"
#include "linktype.h"

#include <QDebug>

CLinkBLE::CLinkBLE(QObject *parent) : CLinkCommu(parent)
{
    SetLinkType(LINK_BLE);
}

CLinkBLE::~CLinkBLE() = default;

bool CLinkBLE::Open()
{
    qWarning() << "BLE links are not supported";
    return false;
}

bool CLinkBLE::Close()
{
    return true;
}

bool CLinkBLE::IsOpen() const
{
    return false;
}

QString CLinkBLE::Description() const
{
    const GlobalParams *params = Params();
    // Without settings the brackets stay empty; the state is fixed to closed, matching IsOpen.
    return tr("蓝牙[%1] ").arg(params ? params->bleName : QString()) + LinkOpenStateText(false);
}

bool CLinkBLE::ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    Q_UNUSED(addr)
    Q_UNUSED(size)
    Q_UNUSED(timeoutMs)
    out.clear();
    // The buffer was emptied first, so a caller's older bytes cannot pass for a reply.
    return false;
}

bool CLinkBLE::WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs)
{
    Q_UNUSED(addr)
    Q_UNUSED(size)
    Q_UNUSED(data)
    Q_UNUSED(timeoutMs)
    return false;
}
