/*
 * Sets up a serial port through QSerialPort and hands the exchange a bare descriptor of it.
 * StartSerial checks its arguments, then passes Open() an opener that configures the port and
 * returns the descriptor, or -1 with a reason. The overload without an error parameter logs that
 * reason instead.
 */
#include "commwire.h"

#include <QDebug>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>

CCommWire::CCommWire()
    : CWireExchange(false)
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
    // A refused argument closes the port as well, so an earlier link does not stay in use after a
    // failed start.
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
    const auto opener = [port, baud](QString &why) -> int {
        QSerialPort serial(port);
        if (!serial.open(QIODevice::ReadWrite)) {
            why = QStringLiteral("cannot open %1: %2").arg(port, serial.errorString());
            return -1;
        }
        // The chain stops at the first setting refused, so errorString() tells of that one.
        if (!serial.setBaudRate(baud) || !serial.setDataBits(QSerialPort::Data8)
            || !serial.setParity(QSerialPort::NoParity) || !serial.setStopBits(QSerialPort::OneStop)
            || !serial.setFlowControl(QSerialPort::NoFlowControl)) {
            why = QStringLiteral("cannot set %1 to %2 baud: %3").arg(port).arg(baud).arg(serial.errorString());
            return -1;
        }
        // Drops what the driver still holds in both directions, so that old input is not read as
        // part of a reply.
        serial.clear();
        // The exchange reads and writes the configured port itself, on the caller's thread:
        // it keeps a descriptor of its own, and the port object lets go of the settings.
        const int fd = ::fcntl(int(serial.handle()), F_DUPFD_CLOEXEC, 0);
        // The duplicate refers to the same open terminal, so it outlives serial.close().
        // Close-on-exec keeps it out of programs this process starts.
        if (fd < 0) {
            why = QStringLiteral("cannot take over %1: %2").arg(port, QString::fromLocal8Bit(strerror(errno)));
            return -1;
        }
        // With restoring left on, close() would put the old settings back on the terminal, and the
        // kept descriptor shares them. The setter is deprecated, hence the silenced warning.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        serial.setSettingsRestoredOnClose(false);
        QT_WARNING_POP
        serial.close();
        // Closing the port object lifted its exclusive use of the terminal; the kept
        // descriptor holds it again.
        ::ioctl(fd, TIOCEXCL);
        return fd;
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
