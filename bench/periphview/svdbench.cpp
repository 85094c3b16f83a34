// Generates a CMSIS-SVD file of 200 peripherals with 100 registers of 8 fields each, loads it
// with SDevice::LoadSvd and prints the load time, the memory the model takes, and the time a
// plain QDomDocument parse of the same file takes for comparison.
#include "sdevice.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <cstdio>

namespace {

constexpr int kPeripherals = 200;
constexpr int kRegisters = 100;
constexpr int kFields = 8;

bool WriteSvd(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<device schemaVersion=\"1.3\">\n"
           "  <vendor>Bench</vendor>\n  <name>BENCH1</name>\n  <version>1.0</version>\n"
           "  <description>Generated device</description>\n"
           "  <addressUnitBits>8</addressUnitBits>\n  <width>32</width>\n"
           "  <size>0x20</size>\n  <access>read-write</access>\n"
           "  <resetValue>0x00000000</resetValue>\n  <resetMask>0xFFFFFFFF</resetMask>\n"
           "  <peripherals>\n";
    for (int p = 0; p < kPeripherals; ++p) {
        out << "    <peripheral>\n      <name>PERIPH" << p << "</name>\n"
            << "      <description>Peripheral number " << p << "</description>\n"
            << "      <groupName>GROUP" << p % 10 << "</groupName>\n"
            << "      <baseAddress>0x" << QString::number(0x40000000u + uint(p) * 0x1000u, 16) << "</baseAddress>\n"
            << "      <addressBlock><offset>0x0</offset><size>0x400</size><usage>registers</usage></addressBlock>\n"
            << "      <interrupt><name>PERIPH" << p << "_IRQ</name><value>" << p << "</value></interrupt>\n"
            << "      <registers>\n";
        for (int r = 0; r < kRegisters; ++r) {
            out << "        <register>\n          <name>REG" << r << "</name>\n"
                << "          <description>Register " << r << " of peripheral " << p << "</description>\n"
                << "          <addressOffset>0x" << QString::number(r * 4, 16) << "</addressOffset>\n"
                << "          <size>32</size>\n          <access>read-write</access>\n"
                << "          <resetValue>0x00000000</resetValue>\n"
                << "          <fields>\n";
            for (int f = 0; f < kFields; ++f) {
                out << "            <field>\n              <name>F" << f << "</name>\n"
                    << "              <description>Field " << f << " of register " << r << "</description>\n";
                // The three notations of a bit position all occur in shipped files.
                if (f % 3 == 0)
                    out << "              <bitRange>[" << f * 4 + 3 << ":" << f * 4 << "]</bitRange>\n";
                else if (f % 3 == 1)
                    out << "              <bitOffset>" << f * 4 << "</bitOffset>\n              <bitWidth>4</bitWidth>\n";
                else
                    out << "              <lsb>" << f * 4 << "</lsb>\n              <msb>" << f * 4 + 3 << "</msb>\n";
                out << "              <access>read-write</access>\n";
                if (f == 0) {
                    out << "              <enumeratedValues>\n"
                           "                <enumeratedValue><name>OFF</name><description>Off</description><value>0</value></enumeratedValue>\n"
                           "                <enumeratedValue><name>ON</name><description>On</description><value>1</value></enumeratedValue>\n"
                           "              </enumeratedValues>\n";
                }
                out << "            </field>\n";
            }
            out << "          </fields>\n        </register>\n";
        }
        out << "      </registers>\n    </peripheral>\n";
    }
    out << "  </peripherals>\n</device>\n";
    out.flush();
    return file.error() == QFile::NoError;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("bench.svd"));
    if (!WriteSvd(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double fileMb = double(QFile(path).size()) / (1024.0 * 1024.0);

    constexpr int kRuns = 3;
    qint64 bestLoad = -1;
    size_t modelBytes = 0;
    int registers = 0;
    for (int run = 0; run < kRuns; ++run) {
        const size_t before = HeapInUse();
        auto *device = new SDevice;
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool ok = device->LoadSvd(path, &error);
        const qint64 ns = timer.nsecsElapsed();
        if (!ok) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
            return 1;
        }
        modelBytes = HeapInUse() - before;
        registers = 0;
        for (const SPeripheral *p : device->peripherals)
            registers += p->registers.size();
        delete device;
        if (bestLoad < 0 || ns < bestLoad)
            bestLoad = ns;
    }

    qint64 bestDom = -1;
    for (int run = 0; run < kRuns; ++run) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QElapsedTimer timer;
        timer.start();
        QDomDocument doc;
        if (!doc.setContent(&file))
            return 1;
        const qint64 ns = timer.nsecsElapsed();
        if (bestDom < 0 || ns < bestDom)
            bestDom = ns;
    }

    const double loadMs = double(bestLoad) / 1e6;
    const double domMs = double(bestDom) / 1e6;
    std::printf("file: %d peripherals, %d registers, %d fields, %.1f MiB\n", kPeripherals, registers,
                registers * kFields, fileMb);
    std::printf("LoadSvd: %.1f ms (best of %d)\n", loadMs, kRuns);
    std::printf("QDomDocument parse only: %.1f ms (best of %d)\n", domMs, kRuns);
    std::printf("ratio LoadSvd / QDomDocument parse: %.2f\n", loadMs / domMs);
    std::printf("model memory: %.1f MiB (%.0f bytes per register)\n", double(modelBytes) / (1024.0 * 1024.0),
                double(modelBytes) / registers);
    return 0;
}
