// Second process for tst_singleapplication:
//   probe <module>                      prints "running=0|1"
//   send <module> <key> <payload>       sends the payload to the key's mailbox, prints "sent"
//   squat <module> <native key>         creates a mailbox-sized segment readable and writable
//                                       by everyone under that native key, prints "ready"; for
//                                       each line "read" on its input prints "used=<n>", the
//                                       mailbox's used length; ends when its input closes
//   late <module>                       owns the module's mailbox and prints "up"; on a line
//                                       on its input runs a receive pass with nothing
//                                       listening, as a program still starting does, then
//                                       listens and prints each message it receives until
//                                       one reads "end"
#include "commonhead.h"
#include "singleapplication.h"

#include <QFile>
#include <QSharedMemory>

#include <iostream>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const QByteArray command = argv[1];
    const auto module = enumModuleID(std::atoi(argv[2]));
    const QString key = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QByteArray payload = argc > 4 ? QByteArray(argv[4]) : QByteArray();

    int qtArgc = 1;
    SingleApplication app(qtArgc, argv, module);
    if (command == "probe") {
        std::printf("running=%d\n", app.isRunning() ? 1 : 0);
        return 0;
    }
    if (command == "send") {
        if (!SingleApplication::sendSpecMessage(key, payload))
            return 1;
        // A pass waits for any pass of the send thread, so the queue is empty after it.
        app.checkForSend();
        std::printf("sent\n");
        return 0;
    }
    if (command == "late") {
        if (app.isRunning())
            return 1;
        std::printf("up\n");
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line))
            return 1;
        app.checkForRecv();
        QObject::connect(&app, &SingleApplication::bytesAvailable, &app, [&app](uchar, const QByteArray &data) {
            std::printf("received=%s\n", data.constData());
            std::fflush(stdout);
            if (data == "end")
                app.quit();
        }, Qt::QueuedConnection);
        return app.exec();
    }
    if (command == "squat") {
        QSharedMemory squat;
        squat.setNativeKey(key);
        if (!squat.create(SingleApplication::MailboxSize))
            return 1;
        // Open to every user, as a squatter would make it.
        const key_t ipcKey = ::ftok(QFile::encodeName(key).constData(), 'Q');
        struct shmid_ds state = {};
        const int id = ::shmget(ipcKey, 0, 0);
        if (id < 0 || ::shmctl(id, IPC_STAT, &state) != 0)
            return 1;
        state.shm_perm.mode = 0666;
        if (::shmctl(id, IPC_SET, &state) != 0)
            return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            // (A segment made from a native key has no lock.)
            const quint32 used = CommonHead::Char2UInt(static_cast<const uchar *>(squat.data()));
            std::printf("used=%u\n", used);
            std::fflush(stdout);
        }
        return 0;
    }
    return 2;
}
