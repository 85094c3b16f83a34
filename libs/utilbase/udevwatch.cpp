/*
 * Opens a udev monitor, lets the Qt event loop watch its socket and turns each received device
 * into one property map for sigDeviceEvent. Start creates the context, the monitor and the
 * notifier in that order; Stop releases them in reverse, also after a start that failed halfway.
 */
#include "udevwatch.h"

#include <QSocketNotifier>

#include <libudev.h>

CUdevWatch::CUdevWatch(QObject *parent)
    : QObject(parent)
{
}

CUdevWatch::~CUdevWatch()
{
    Stop();
}

bool CUdevWatch::Start(QString &error)
{
    // Releases what an earlier Start left, so calling it again restarts the watch.
    Stop();
    m_udev = udev_new();
    if (!m_udev) {
        error = QStringLiteral("udev_new failed");
        return false;
    }
    // The "udev" source delivers events after the udev daemon has processed them, so properties
    // set by its rules, such as ID_BUS, are present.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) {
        error = QStringLiteral("cannot open the udev monitor");
        Stop();
        return false;
    }
    // The filters have to be in place before receiving is enabled.
    for (const char *subsystem : {"block", "tty", "usb"})
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        error = QStringLiteral("cannot receive udev events");
        Stop();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CUdevWatch::slotReadable);
    return true;
}

void CUdevWatch::Stop()
{
    // The notifier goes first because it watches a descriptor that the monitor closes.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void CUdevWatch::slotReadable()
{
    if (!m_monitor)
        return;
    struct udev_device *dev = udev_monitor_receive_device(m_monitor);
    if (!dev)
        return;
    QMap<QString, QString> props;
    struct udev_list_entry *entry = udev_device_get_properties_list_entry(dev);
    for (; entry; entry = udev_list_entry_get_next(entry)) {
        const char *value = udev_list_entry_get_value(entry);
        props.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                     value ? QString::fromUtf8(value) : QString());
    }
    const auto put = [&props](const char *key, const char *value) {
        // A null value inserts nothing, so an entry of that name from the property list stays.
        if (value)
            props.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    };
    put("ACTION", udev_device_get_action(dev));
    put("SUBSYSTEM", udev_device_get_subsystem(dev));
    put("DEVTYPE", udev_device_get_devtype(dev));
    put("DEVNAME", udev_device_get_devnode(dev));
    put("DEVPATH", udev_device_get_devpath(dev));
    // The map holds its own copies, so the device can be released before the listeners run.
    udev_device_unref(dev);
    emit sigDeviceEvent(props);
}
