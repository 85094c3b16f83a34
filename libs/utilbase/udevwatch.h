#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Hands on the device events of udev (subsystems block, tty and usb) as property maps that
// also carry ACTION, SUBSYSTEM, DEVTYPE, DEVNAME and DEVPATH. It reads the monitor's socket
// on the thread that created it; sigDeviceEvent is emitted there.
class CUdevWatch : public QObject
{
    Q_OBJECT

public:
    explicit CUdevWatch(QObject *parent = nullptr);
    ~CUdevWatch() override;

    bool Start(QString &error);
    void Stop();

signals:
    void sigDeviceEvent(const QMap<QString, QString> &properties);

private slots:
    void slotReadable();

private:
    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
