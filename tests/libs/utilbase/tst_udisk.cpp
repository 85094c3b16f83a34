/*
 * Tests the recognition of device events without hardware, by feeding uDisk made-up maps of udev
 * properties. ParseDeviceEvent turns a map into a kind and an argument, and slotDeviceEvent must
 * turn the same maps into signals. The helpers build a complete event, and the test rows change
 * one property at a time to show which of them decide the outcome. The drive letter mask is tested
 * apart from this, on plain numbers.
 */
#include "udisk.h"

#include <QSignalSpy>
#include <QTest>

using Props = QMap<QString, QString>;
// Lets the map be a test data column. The alias is needed because the macro would take the comma
// in QMap<QString, QString> as the end of its argument.
Q_DECLARE_METATYPE(Props)

namespace {

Props P(std::initializer_list<std::pair<QString, QString>> pairs)
{
    Props p;
    for (const auto &kv : pairs)
        p.insert(kv.first, kv.second);
    return p;
}

// A USB partition with a file system. The bus and the file system usage both matter: with "ata" as
// the bus, or without ID_FS_USAGE, the same event must be ignored.
Props Stick(const QString &action)
{
    return P({{"ACTION", action}, {"SUBSYSTEM", "block"}, {"DEVTYPE", "partition"},
              {"DEVNAME", "/dev/sdb1"}, {"ID_BUS", "usb"}, {"ID_FS_USAGE", "filesystem"}});
}

// Carries a serial number as well as a device path ending in 1-2, so the expected argument 1A2B3C
// shows that the serial number is preferred.
Props UsbDevice(const QString &action, const QString &vendor, const QString &product)
{
    return P({{"ACTION", action}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"},
              {"DEVPATH", "/devices/pci0000:00/0000:00:14.0/usb1/1-2"},
              {"ID_VENDOR_ID", vendor}, {"ID_MODEL_ID", product}, {"ID_SERIAL_SHORT", "1A2B3C"}});
}

} // namespace

class TestUDisk : public QObject
{
    Q_OBJECT

private slots:
    // In the last row the kernel's PRODUCT has no leading zeros, so "483/5751/200" must be
    // recognised as vendor 0483 and product 5751. There is no serial number either, so the
    // argument falls back to the last part of the device path, 1-1.2.
    void parse_data()
    {
        QTest::addColumn<Props>("props");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("arg");

        QTest::newRow("stick in") << Stick("add") << int(uDisk::UDiskCome) << "/dev/sdb1";
        QTest::newRow("stick out") << Stick("remove") << int(uDisk::UDiskRemove) << "/dev/sdb1";
        QTest::newRow("stick changed") << Stick("change") << int(uDisk::NoEvent) << "";
        Props internal = Stick("add");
        internal["ID_BUS"] = "ata";
        QTest::newRow("internal disk") << internal << int(uDisk::NoEvent) << "";
        Props noFs = Stick("add");
        noFs.remove("ID_FS_USAGE");
        QTest::newRow("no file system") << noFs << int(uDisk::NoEvent) << "";

        const Props port = P({{"ACTION", "add"}, {"SUBSYSTEM", "tty"}, {"DEVNAME", "/dev/ttyUSB0"},
                              {"DEVPATH", "/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0"}});
        // A port is reported by its bare name, ttyUSB0, unlike a stick, which keeps the full
        // /dev/sdb1.
        QTest::newRow("port in") << port << int(uDisk::PortCome) << "ttyUSB0";
        Props portOut = port;
        portOut["ACTION"] = "remove";
        QTest::newRow("port out") << portOut << int(uDisk::PortRemove) << "ttyUSB0";
        // A tty alone is not enough: this one lies under /devices/virtual, so it has no hardware
        // behind it and must be ignored.
        QTest::newRow("pseudo terminal")
            << P({{"ACTION", "add"}, {"SUBSYSTEM", "tty"}, {"DEVNAME", "/dev/tty5"},
                  {"DEVPATH", "/devices/virtual/tty/tty5"}})
            << int(uDisk::NoEvent) << "";

        // Arrival is reported for a device of any vendor and without an argument. Removal is
        // stricter: 0483:5751 is reported with its serial number, 1234:5751 is not.
        QTest::newRow("any device in") << UsbDevice("add", "1234", "0001") << int(uDisk::HidCome) << "";
        QTest::newRow("probe out") << UsbDevice("remove", "0483", "5751") << int(uDisk::HidRemove) << "1A2B3C";
        QTest::newRow("other vendor out") << UsbDevice("remove", "1234", "5751") << int(uDisk::NoEvent) << "";
        QTest::newRow("usb interface") << P({{"ACTION", "add"}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_interface"}})
                                       << int(uDisk::NoEvent) << "";
        // Without the udev database only the kernel's PRODUCT and the device path are known.
        QTest::newRow("probe out, kernel ids")
            << P({{"ACTION", "remove"}, {"SUBSYSTEM", "usb"}, {"DEVTYPE", "usb_device"},
                  {"PRODUCT", "483/5751/200"}, {"DEVPATH", "/devices/pci0000:00/usb1/1-1.2"}})
            << int(uDisk::HidRemove) << "1-1.2";
    }
    void parse()
    {
        QFETCH(Props, props);
        QFETCH(int, kind);
        QFETCH(QString, arg);
        const uDisk::DeviceEvent ev = uDisk::ParseDeviceEvent(props);
        // Compared as int because the data column holds the enum value as an int.
        QCOMPARE(int(ev.kind), kind);
        QCOMPARE(ev.arg, arg);
    }

    void emitsSignals()
    {
        uDisk disk;
        QSignalSpy come(&disk, &uDisk::sigUDiskCome);
        QSignalSpy hid(&disk, &uDisk::sigHidCome);
        QSignalSpy hidGone(&disk, &uDisk::sigHidRemove);
        QSignalSpy portGone(&disk, &uDisk::sigPortRemove);
        // The slot is called directly, so each signal is already in its spy when the call returns
        // and no event loop is needed.
        disk.slotDeviceEvent(Stick("add"));
        disk.slotDeviceEvent(UsbDevice("add", "0483", "5751"));
        disk.slotDeviceEvent(UsbDevice("remove", "0483", "5751"));
        // Removal of another vendor's device must stay silent, so hidGone still counts 1 below.
        disk.slotDeviceEvent(UsbDevice("remove", "1234", "5678"));
        QCOMPARE(come.size(), 1);
        QCOMPARE(come.at(0).at(0).toString(), QStringLiteral("/dev/sdb1"));
        QCOMPARE(hid.size(), 1);
        QCOMPARE(hidGone.size(), 1);
        QCOMPARE(hidGone.at(0).at(0).toString(), QStringLiteral("1A2B3C"));
        QCOMPARE(portGone.size(), 0);

        long result = 0;
        // False tells Qt to go on handling the native event; true would take it away from the rest
        // of the application.
        QVERIFY(!disk.nativeEventFilter("xcb_generic_event_t", nullptr, &result));
    }

    void firstDrive_data()
    {
        // Bit n stands for the letter 'A' + n. 0x14 has bits 2 and 4 set, C and E, and the lower
        // one wins. Bit 25 is Z; a mask with only bit 26, or with no bit at all, gives a zero
        // character.
        QTest::addColumn<uint>("mask");
        QTest::addColumn<char>("drive");
        QTest::newRow("A") << 0x1u << 'A';
        QTest::newRow("E") << 0x10u << 'E';
        QTest::newRow("lowest wins") << 0x14u << 'C';
        QTest::newRow("Z") << (1u << 25) << 'Z';
        QTest::newRow("beyond Z") << (1u << 26) << char(0);
        QTest::newRow("none") << 0u << char(0);
    }
    void firstDrive()
    {
        QFETCH(uint, mask);
        QFETCH(char, drive);
        QCOMPARE(uDisk::FirstDriveFromMask(mask), drive);
    }
};

QTEST_MAIN(TestUDisk)
#include "tst_udisk.moc"
