// Writes the generated firmware project into a folder:
//   symreader_gen <folder> [--globals N] [--structs N] [--enums N] [--modules N]
#include "firmwaregen.h"

#include <QCoreApplication>
#include <QTextStream>

// Reads the options into a FirmwareShape, whose defaults stand for those not given, and writes the
// sources without compiling them. Exits with 2 on wrong usage and 1 when writing fails; otherwise
// it prints the C files' paths, one per line.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    FirmwareShape shape;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Points at the field to fill, or is null for the folder and for unknown options.
        int *target = arg == QLatin1String("--globals") ? &shape.globals
            : arg == QLatin1String("--structs")         ? &shape.structs
            : arg == QLatin1String("--enums")           ? &shape.enums
            : arg == QLatin1String("--modules")         ? &shape.modules
                                                        : nullptr;
        bool ok = true;
        // An option without a value falls through to the error branch, as does a second folder.
        if (target && i + 1 < args.size())
            *target = args.at(++i).toInt(&ok);
        else if (!arg.startsWith(QLatin1String("--")) && folder.isEmpty())
            folder = arg;
        else
            ok = false;
        if (!ok || (target && *target < 0)) {
            err << "usage: symreader_gen <folder> [--globals N] [--structs N] [--enums N] [--modules N]\n";
            return 2;
        }
    }
    // Zero modules would give an empty file list, which is read below as a failure.
    if (folder.isEmpty() || shape.modules < 1) {
        err << "usage: symreader_gen <folder> [--globals N] [--structs N] [--enums N] [--modules N]\n";
        return 2;
    }
    QString error;
    const QStringList files = CFirmwareGenerator(shape).Write(folder, &error);
    if (files.isEmpty()) {
        err << error << "\n";
        return 1;
    }
    QTextStream(stdout) << files.join(QLatin1Char('\n')) << "\n";
    return 0;
}
