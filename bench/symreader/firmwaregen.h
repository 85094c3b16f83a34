#pragma once

#include <QString>
#include <QStringList>

// Writes a large firmware-like C project: a header with enumerations and structures
// (nested structures, arrays, bit fields, unions, pointers) and modules whose globals and
// statics use them, plus a Cortex-M linker script. The same shape gives the same files.
struct FirmwareShape
{
    int globals = 20000;
    int structs = 2000;
    int enums = 200;
    int modules = 20;
    quint32 seed = 20240601;
};

class CFirmwareGenerator
{
public:
    explicit CFirmwareGenerator(const FirmwareShape &shape);

    // The C files written into `folder`; empty with `error` set on failure.
    QStringList Write(const QString &folder, QString *error);

    static QString LinkerScriptName();

    // Compiles the written files with arm-none-eabi-gcc (Cortex-M4, debug information, one
    // compiler per core) and links them with the written linker script into elf; false with
    // the compiler's message on failure.
    static bool Compile(const QStringList &sources, const QString &folder, const QString &elf,
                        QString *error);
    // The firmware of that shape kept under root ("g<globals>/firmware.axf"), written and built
    // when it is not there yet; "" with `error` set on failure. The benchmarks share the folders
    // their --keep option names this way.
    static QString Prepare(const QString &root, const FirmwareShape &shape, QString *error);

    // A firmware of that many compilation units kept under root ("u<units>/firmware.axf"), made
    // when it is not there yet; "" with `error` set on failure. Each unit is as small as a C file
    // of three variables (an external int, a static int and a static structure that every unit
    // declares alike), written in assembly with its debug entries, so that hundreds of
    // thousands of units are made in seconds.
    static QString PrepareUnits(const QString &root, int units, QString *error);

private:
    static bool Build(const QStringList &sources, const QStringList &flags, const QString &folder,
                      const QString &elf, QString *error);
    static QByteArray UnitAssembly(int unit);
    quint32 Next(quint32 range);
    QString BaseType();
    QString Header();
    QString Module(int index);
    QString StructBody(int index);

    FirmwareShape m_shape;
    quint32 m_state;
};
