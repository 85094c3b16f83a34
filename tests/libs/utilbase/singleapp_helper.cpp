// Second process for tst_singleapplication:
//   probe <module>                      prints "running=0|1"
//   send <module> <key> <payload>       sends the payload to the key's mailbox, prints "sent"
//   squat <module> <System V key>       creates a mailbox-sized segment readable and writable
//                                       by everyone under that key (the number made from a
//                                       native key's file), prints "ready"; for each line
//                                       "read" on its input prints "used=<n>", the mailbox's
//                                       used length; ends when its input closes and removes
//                                       the segment
//   late <module>                       owns the module's mailbox and prints "up"; on a line
//                                       on its input runs a receive pass with nothing
//                                       listening, as a program still starting does, then
//                                       listens and prints each message it receives until
//                                       one reads "end"
#include "commonhead.h"
#include "singleapplication.h"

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

    // A squatter is another user, who may not even reach the folder of the key's file: it
    // needs only the number, and no mailbox of its own.
    if (command == "squat") {
        if (argc < 4)
            return 2;
        const key_t ipcKey = key_t(std::strtol(argv[3], nullptr, 10));
        // Open to every user, as a squatter would make it.
        const int id = ::shmget(ipcKey, size_t(SingleApplication::MailboxSize), IPC_CREAT | IPC_EXCL | 0666);
        if (id < 0)
            return 1;
        void *data = ::shmat(id, nullptr, SHM_RDONLY);
        if (data == reinterpret_cast<void *>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            const quint32 used = CommonHead::Char2UInt(static_cast<const uchar *>(data));
            std::printf("used=%u\n", used);
            std::fflush(stdout);
        }
        ::shmdt(data);
        ::shmctl(id, IPC_RMID, nullptr);
        return 0;
    }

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
    return 2;
}
