#include "commwire.h"

#include <QDebug>
#include <QSerialPort>
#include <QSerialPortInfo>

CCommWire::CCommWire()
    : CWireExchange(QStringLiteral("CommWireThread"))
{
}

CCommWire::~CCommWire() = default;

bool CCommWire::StartSerial(const QString &port, int baud, FrameCompleteCheck check)
{
    QString error;
    if (StartSerial(port, baud, check, error))
        return true;
    qWarning().noquote() << "commwire:" << error;
    return false;
}

bool CCommWire::StartSerial(const QString &port, int baud, FrameCompleteCheck check, QString &error)
{
    if (port.trimmed().isEmpty()) {
        Close();
        error = QStringLiteral("no serial port is chosen");
        return false;
    }
    if (baud <= 0) {
        Close();
        error = QStringLiteral("%1 is not a baud rate").arg(baud);
        return false;
    }
    const auto opener = [port, baud](QObject *parent, const CWireExchange::LostHandler &lost,
                                     QString &why) -> QIODevice * {
        auto *serial = new QSerialPort(port, parent);
        if (!serial->open(QIODevice::ReadWrite)) {
            why = QStringLiteral("cannot open %1: %2").arg(port, serial->errorString());
            delete serial;
            return nullptr;
        }
        if (!serial->setBaudRate(baud) || !serial->setDataBits(QSerialPort::Data8)
            || !serial->setParity(QSerialPort::NoParity) || !serial->setStopBits(QSerialPort::OneStop)
            || !serial->setFlowControl(QSerialPort::NoFlowControl)) {
            why = QStringLiteral("cannot set %1 to %2 baud: %3").arg(port).arg(baud).arg(serial->errorString());
            delete serial;
            return nullptr;
        }
        serial->clear();
        QObject::connect(serial, &QSerialPort::errorOccurred, serial,
                         [serial, lost, port](QSerialPort::SerialPortError code) {
            // A pulled adapter shows as a resource error, a pty whose other end closed as a read
            // error that repeats for as long as the port stays open.
            if (code == QSerialPort::ResourceError || code == QSerialPort::ReadError
                || code == QSerialPort::WriteError || code == QSerialPort::PermissionError)
                lost(QStringLiteral("%1 went away: %2").arg(port, serial->errorString()));
        });
        return serial;
    };
    return Open(opener, check, error);
}

void CCommWire::CloseSerial()
{
    Close();
}

QList<QextPortInfo> CCommWire::GetPortInfos()
{
    QList<QextPortInfo> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append(QextPortInfo{info.portName(), info.description(), info.systemLocation()});
    return ports;
}
