#pragma once

#include "utilbase_global.h"

#include <QAbstractNativeEventFilter>
#include <QMap>
#include <QString>
#include <QWidget>

class CUdevWatch;

// Reports USB drives, serial ports and USB devices as they come and go. On this system the
// events come from udev: a drive is named by its device node ("/dev/sdb1"), a port by its
// name ("ttyUSB0"), a removed probe (USB 0483:5751) by its serial number, or by its kernel
// device name ("1-1.2") when it has none.
class UTILBASE_EXPORT uDisk : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    enum EventKind {
        NoEvent,
        UDiskCome,
        UDiskRemove,
        HidCome,
        HidRemove,
        PortCome,
        PortRemove,
    };
    struct DeviceEvent {
        EventKind kind = NoEvent;
        QString arg;
    };

    uDisk();
    ~uDisk() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    // The drive letter of the lowest set bit among the 26 lowest (bit 0 is 'A'); 0 for none.
    static char FirstDriveFromMask(unsigned mask);
    // Maps one udev event (its property map) to the signal it stands for.
    static DeviceEvent ParseDeviceEvent(const QMap<QString, QString> &properties);

public slots:
    void slotDeviceEvent(const QMap<QString, QString> &properties);

signals:
    void sigUDiskCome(const QString &drive);
    void sigUDiskRemove(const QString &drive);
    void sigHidCome();
    void sigHidRemove(const QString &instance);
    void sigPortCome(const QString &port);
    void sigPortRemove(const QString &port);

private:
    CUdevWatch *m_watch;
};
