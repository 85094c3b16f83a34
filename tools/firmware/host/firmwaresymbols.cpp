/*
 * Builds a table from symbol name to address and size by running nm on an ELF file and parsing its
 * text output. Load empties the table first, so after a failure no symbols of an earlier file
 * remain.
 */
#include "firmwaresymbols.h"

#include <QProcess>
#include <QStandardPaths>

bool CFirmwareSymbols::Load(const QString &elfPath, QString &error)
{
    m_symbols.clear();
    QString nm = QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-nm"));
    // The ARM tool is preferred; the host's own nm is only the fallback.
    if (nm.isEmpty())
        nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty()) {
        error = QStringLiteral("neither arm-none-eabi-nm nor nm is installed");
        return false;
    }
    QProcess process;
    process.start(nm, {QStringLiteral("-S"), elfPath});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        error = QStringLiteral("%1 failed on %2: %3")
                    .arg(nm, elfPath, QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    // Lines are "address [size] type name".
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Three fields mean that nm gave no size, so only the address is filled in. Undefined
        // symbols have no address and leave two fields, and blank lines leave fewer, so both are
        // skipped.
        if (fields.size() != 3 && fields.size() != 4)
            continue;
        bool ok = false;
        Symbol symbol;
        symbol.address = fields.first().toUInt(&ok, 16);
        if (!ok)
            continue;
        if (fields.size() == 4)
            symbol.size = fields.at(1).toUInt(nullptr, 16);
        m_symbols.insert(QString::fromLatin1(fields.last()), symbol);
    }
    // nm can exit successfully without listing anything, for example on a stripped file, so an
    // empty table is reported as an error.
    if (m_symbols.isEmpty()) {
        error = QStringLiteral("%1 lists no symbols in %2").arg(nm, elfPath);
        return false;
    }
    return true;
}
