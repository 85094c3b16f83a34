// Helper process of the data-directory tests.
//   lock <dir>            takes the write lock and prints "LOCKED" or "FAILED <code>", then
//                         holds it until its input closes
//   hold                  prints "READY" and waits until its input closes
//   migrate <dir> <stop>  runs prepareDataSchema and prints "STEP <n> <path>" after every
//                         change on disk; after change number <stop> it prints "STOPPED" and
//                         waits to be killed; at the end it prints
//                         "DONE <ok> <code> <previous> <current> <migrated> <journalCompleted>"

#include "datadirectorylock.h"
#include "datafiles.h"
#include "dataschema.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

int g_stopAt = 0;
int g_changes = 0;

void waitForInputToClose()
{
    while (std::fgetc(stdin) != EOF) {
    }
}

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void onChange(const QString &path)
{
    ++g_changes;
    say(QStringLiteral("STEP %1 %2").arg(g_changes).arg(path));
    if (g_changes == g_stopAt) {
        say(QStringLiteral("STOPPED"));
        waitForInputToClose();
        std::_Exit(3); // not killed: the test went away
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("hold")) {
        say(QStringLiteral("READY"));
        waitForInputToClose();
        return 0;
    }
    if (mode == QLatin1String("lock") && argc == 3) {
        DataDirectoryLease lease;
        QString error;
        say(acquireDataDirectoryLock(lease, QString::fromLocal8Bit(argv[2]), &error)
                ? QStringLiteral("LOCKED")
                : QStringLiteral("FAILED ") + error);
        waitForInputToClose();
        return 0;
    }
    if (mode == QLatin1String("migrate") && argc == 4) {
        g_stopAt = std::atoi(argv[3]);
        setDataChangeObserver(onChange);
        DataSchemaOutcome outcome;
        QString error = QStringLiteral("-");
        const bool ok = prepareDataSchema(QString::fromLocal8Bit(argv[2]), &outcome, &error);
        say(QStringLiteral("DONE %1 %2 %3 %4 %5 %6")
                .arg(int(ok))
                .arg(error)
                .arg(outcome.previousVersion)
                .arg(outcome.currentVersion)
                .arg(int(outcome.migrated))
                .arg(int(outcome.journalCompleted)));
        return 0;
    }
    std::fputs("usage: datadirchild lock <dir> | hold | migrate <dir> <stop>\n", stderr);
    return 2;
}
