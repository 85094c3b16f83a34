// orvane_simtarget: a simulated MCU running the firmware's packet agent, for trying the
// program's serial and TCP links without hardware, and for the tests of those links.
#include "agentserver.h"
#include "simboard.h"
#include "simfirmware.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Exit status for bad arguments and also for a link or file that cannot be opened.
constexpr int kBadUsage = 2;
constexpr int kDefaultTickMs = 10;
constexpr int kDefaultBaud = 115200;

void Print(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    // Flushed per line, because stdout to a pipe is buffered and a program waiting for the
    // listening line would not see it.
    out.flush();
}

int Fail(const QString &message)
{
    QTextStream err(stderr);
    err << "orvane_simtarget: " << message << '\n';
    return kBadUsage;
}

// "host:port" or "port"; the host defaults to defaultHost.
bool ParseEndpoint(const QString &text, const QString &defaultHost, QString &host, quint16 &port,
                   bool allowZero)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    host = colon < 0 ? defaultHost : text.left(colon);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok, 10);
    // ":5000" has an empty host and is refused even where a default exists, since the default
    // applies only without a colon. On failure port is untouched, but host may already be
    // overwritten.
    if (!ok || value > 65535 || (value == 0 && !allowZero) || host.isEmpty())
        return false;
    port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane_simtarget"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated MCU that answers the packet frame protocol of the serial and TCP links.\n"
        "Give exactly one of --listen, --connect and --serial."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Serve as a TCP server on [address:]port (address 127.0.0.1 by default, "
                       "port 0 for any free one)."), QStringLiteral("endpoint"));
    const QCommandLineOption dial(QStringLiteral("connect"),
        QStringLiteral("Connect to the program's TCP server link at host:port, and again "
                       "whenever the connection is down."), QStringLiteral("endpoint"));
    const QCommandLineOption serial(QStringLiteral("serial"),
        QStringLiteral("Serve on this serial device."), QStringLiteral("device"));
    const QCommandLineOption baud(QStringLiteral("baud"),
        QStringLiteral("Baud rate of the serial device (default 115200)."), QStringLiteral("rate"),
        QString::number(kDefaultBaud));
    const QCommandLineOption symbols(QStringLiteral("symbols"),
        QStringLiteral("Also write the variable list to this file."), QStringLiteral("file"));
    const QCommandLineOption tick(QStringLiteral("tick"),
        QStringLiteral("Firmware clock step in ms (default 10)."), QStringLiteral("ms"),
        QString::number(kDefaultTickMs));
    const QCommandLineOption hangup(QStringLiteral("hangup-after"),
        QStringLiteral("Answer this many requests, then drop the link instead of answering the "
                       "next one (once)."), QStringLiteral("count"));
    parser.addOptions({listen, dial, serial, baud, symbols, tick, hangup});
    // parse() reports errors instead of ending the process as process() would, so bad options go
    // through Fail. In turn --help has to be handled by hand, before the checks that would demand
    // a mode.
    if (!parser.parse(QCoreApplication::arguments()))
        return Fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        Print(parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    const int modes = int(parser.isSet(listen)) + int(parser.isSet(dial)) + int(parser.isSet(serial));
    if (modes != 1)
        return Fail(QStringLiteral("give exactly one of --listen, --connect and --serial"));

    bool ok = false;
    const int tickMs = parser.value(tick).toInt(&ok);
    if (!ok || tickMs < 1 || tickMs > 1000)
        return Fail(QStringLiteral("--tick takes 1 to 1000 ms"));
    // -1 means no hang-up, as in the server; 0 is valid and drops the link at the very first
    // request.
    int hangupAfter = -1;
    if (parser.isSet(hangup)) {
        hangupAfter = parser.value(hangup).toInt(&ok);
        if (!ok || hangupAfter < 0)
            return Fail(QStringLiteral("--hangup-after takes a count of 0 or more"));
    }

    // Every argument is checked before anything starts.
    QString host;
    quint16 port = 0;
    QHostAddress address;
    int rate = 0;
    // setAddress takes numeric addresses and resolves no names, so --listen refuses
    // "localhost:5000", while --connect leaves names to the socket. A bare port fits --listen but
    // not --connect, whose default host is empty.
    if (parser.isSet(listen)) {
        if (!ParseEndpoint(parser.value(listen), QStringLiteral("127.0.0.1"), host, port, true)
            || !address.setAddress(host))
            return Fail(QStringLiteral("--listen takes [address:]port, e.g. 5000 or 127.0.0.1:5000"));
    } else if (parser.isSet(dial)) {
        if (!ParseEndpoint(parser.value(dial), QString(), host, port, false))
            return Fail(QStringLiteral("--connect takes host:port, e.g. 127.0.0.1:5000"));
    } else {
        rate = parser.value(baud).toInt(&ok);
        if (!ok || rate <= 0)
            return Fail(QStringLiteral("--baud takes a positive number"));
    }

    // Locals are destroyed in reverse order, so the server goes before the firmware it points to,
    // and both go before app.
    auto board = std::make_shared<CSimBoard>();
    CSimFirmware firmware(board);
    CAgentServer server(&firmware);
    // Connected before a link is opened, so lines logged while opening, such as "serving" for a
    // serial port, are printed.
    QObject::connect(&server, &CAgentServer::sigLog, [](const QString &line) {
        Print(QStringLiteral("simtarget: ") + line);
    });
    server.SetHangupAfter(hangupAfter);

    const QString table = CSimFirmware::SymbolTable();
    // The list is written before the link opens, so a program that waits for the listening line
    // finds the file there. flush() is checked because a buffered write may fail only when the
    // data is handed to the system.
    if (parser.isSet(symbols)) {
        QFile file(parser.value(symbols));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
            || file.write(table.toUtf8()) < 0 || !file.flush())
            return Fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    }
    Print(table.trimmed());

    QString error;
    if (parser.isSet(listen)) {
        if (!server.Listen(address, port, error))
            return Fail(error);
        // Asks the server for the port, since with --listen 0 the system picks it.
        Print(QStringLiteral("simtarget: listening on %1:%2").arg(address.toString()).arg(server.ServerPort()));
    } else if (parser.isSet(dial)) {
        Print(QStringLiteral("simtarget: connecting to %1:%2").arg(host).arg(port));
        server.ConnectTo(host, port);
    } else {
        if (!server.OpenSerial(parser.value(serial), rate, error))
            return Fail(error);
        Print(QStringLiteral("simtarget: serial %1 at %2 baud").arg(parser.value(serial)).arg(rate));
    }
    // The timer needs the event loop, so the firmware's time starts to move inside exec(); the
    // first tick makes up for the time spent between this call and the loop.
    server.StartClock(tickMs);
    return app.exec();
}
