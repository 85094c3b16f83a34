// Second process for tst_singleapplication:
//   probe <module>                      prints "running=0|1"
//   send <module> <key> <payload>       sends the payload to the key's mailbox, prints "sent"
#include "singleapplication.h"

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
    return 2;
}
