#pragma once

// Firmware files compiled by a test with the host's gcc, and their symbols as nm reads them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Compiles the C text into folder/<name>.elf (debug information, no optimisation, not
// position-independent); "" with the reason in error.
inline QString CompileElf(const QString &folder, const QString &name, const QByteArray &text, QString &error)
{
    const QString source = QDir(folder).filePath(name + QStringLiteral(".c"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        error = QStringLiteral("cannot write %1").arg(source);
        return QString();
    }
    file.close();
    const QString elf = QDir(folder).filePath(name + QStringLiteral(".elf"));
    QProcess gcc;
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(QStringLiteral("gcc"), {QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-no-pie"),
                                      QStringLiteral("-fno-pie"), source, QStringLiteral("-o"), elf});
    if (!gcc.waitForFinished(120000) || gcc.exitStatus() != QProcess::NormalExit || gcc.exitCode() != 0) {
        error = QStringLiteral("gcc failed: ") + QString::fromLocal8Bit(gcc.readAll());
        return QString();
    }
    return elf;
}

// The address of the symbol as the ELF file's symbol table has it (nm); 0 when none.
inline quint32 SymbolAddress(const QString &elf, const QString &symbol)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {elf});
    if (!nm.waitForFinished(60000))
        return 0;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && QString::fromLatin1(fields.at(2)) == symbol)
            return quint32(fields.at(0).toULongLong(nullptr, 16));
    }
    return 0;
}
