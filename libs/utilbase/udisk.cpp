/*
 * Sorts udev events into arrivals and removals of drives, serial ports and USB devices and emits
 * one signal for each. The constructor connects the watcher before starting it; from then on each
 * property map goes through slotDeviceEvent to the static ParseDeviceEvent, which uses no object
 * state. Events that match no rule end as NoEvent and emit nothing. If the watcher cannot start, a
 * warning is logged and the widget lives on without events.
 */
#include "udisk.h"

#include "udevwatch.h"

#include <QDebug>

namespace {

const char *const kProbeVendor = "0483";
const char *const kProbeProduct = "5751";

QString Prop(const QMap<QString, QString> &p, const char *key)
{
    return p.value(QString::fromLatin1(key));
}

// Vendor and product as four upper-case hexadecimal digits, from the udev database or
// else from the kernel's PRODUCT ("483/5751/200").
void UsbIds(const QMap<QString, QString> &p, QString &vendor, QString &product)
{
    vendor = Prop(p, "ID_VENDOR_ID");
    product = Prop(p, "ID_MODEL_ID");
    // One missing id is enough to take both from PRODUCT, so a pair never mixes the two sources.
    if (vendor.isEmpty() || product.isEmpty()) {
        const QStringList parts = Prop(p, "PRODUCT").split(QLatin1Char('/'));
        if (parts.size() >= 2) {
            // The kernel writes ids without leading zeros: "483" becomes "0483" and so matches
            // kProbeVendor.
            vendor = parts.at(0).rightJustified(4, QLatin1Char('0'));
            product = parts.at(1).rightJustified(4, QLatin1Char('0'));
        }
    }
    vendor = vendor.toUpper();
    product = product.toUpper();
}

} // namespace

uDisk::uDisk()
    : QWidget(nullptr)
    , m_watch(new CUdevWatch(this))
{
    connect(m_watch, &CUdevWatch::sigDeviceEvent, this, &uDisk::slotDeviceEvent);
    QString error;
    if (!m_watch->Start(error))
        qWarning() << "uDisk: device events unavailable:" << error;
}

uDisk::~uDisk() = default;

bool uDisk::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    // QWidget's default returns false, so no message is held back.
    return QWidget::nativeEvent(eventType, message, result);
}

char uDisk::FirstDriveFromMask(unsigned mask)
{
    // Mask 0x0C has bits 2 and 3 set; the lower one gives 'C'.
    for (int i = 0; i < 26; ++i) {
        if (mask & (1u << i))
            return char('A' + i);
    }
    return 0;
}

uDisk::DeviceEvent uDisk::ParseDeviceEvent(const QMap<QString, QString> &p)
{
    DeviceEvent ev;
    const QString action = Prop(p, "ACTION");
    const bool add = action == QLatin1String("add");
    if (!add && action != QLatin1String("remove"))
        return ev;
    const QString subsystem = Prop(p, "SUBSYSTEM");
    const QString devName = Prop(p, "DEVNAME");

    if (subsystem == QLatin1String("block")) {
        // A disk node without a filesystem of its own is skipped, so a partitioned stick reports
        // /dev/sdb1 but not /dev/sdb.
        if (Prop(p, "ID_BUS") == QLatin1String("usb")
            && Prop(p, "ID_FS_USAGE") == QLatin1String("filesystem") && !devName.isEmpty()) {
            ev.kind = add ? UDiskCome : UDiskRemove;
            ev.arg = devName;
        }
    } else if (subsystem == QLatin1String("tty")) {
        // Virtual terminals and pseudo terminals are no ports.
        if (!devName.isEmpty() && !Prop(p, "DEVPATH").contains(QLatin1String("/virtual/"))) {
            ev.kind = add ? PortCome : PortRemove;
            // "/dev/ttyUSB0" becomes "ttyUSB0".
            ev.arg = devName.section(QLatin1Char('/'), -1);
        }
    } else if (subsystem == QLatin1String("usb")
               && Prop(p, "DEVTYPE") == QLatin1String("usb_device")) {
        if (add) {
            // Any USB device counts on arrival, with no id check and an empty arg; only the
            // removal is limited to the probe.
            ev.kind = HidCome;
            return ev;
        }
        QString vendor, product;
        UsbIds(p, vendor, product);
        qDebug() << "nativeEventFilter" << vendor << product << Prop(p, "DEVPATH");
        if (vendor == QLatin1String(kProbeVendor) && product == QLatin1String(kProbeProduct)) {
            ev.kind = HidRemove;
            ev.arg = Prop(p, "ID_SERIAL_SHORT");
            // A DEVPATH ending in "/1-1/1-1.2" gives "1-1.2".
            if (ev.arg.isEmpty())
                ev.arg = Prop(p, "DEVPATH").section(QLatin1Char('/'), -1);
        }
    }
    return ev;
}

void uDisk::slotDeviceEvent(const QMap<QString, QString> &properties)
{
    const DeviceEvent ev = ParseDeviceEvent(properties);
    switch (ev.kind) {
    case UDiskCome: emit sigUDiskCome(ev.arg); break;
    case UDiskRemove: emit sigUDiskRemove(ev.arg); break;
    case HidCome: emit sigHidCome(); break;
    case HidRemove: emit sigHidRemove(ev.arg); break;
    case PortCome: emit sigPortCome(ev.arg); break;
    case PortRemove: emit sigPortRemove(ev.arg); break;
    case NoEvent: break;
    }
}
