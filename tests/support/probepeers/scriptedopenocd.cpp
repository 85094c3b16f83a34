/*
 * Plays a Tcl RPC server on a loopback port from a thread with its own event loop. Bytes from a
 * socket are cut into commands at the terminator, Answer strips the wrapping, Execute produces the
 * result from the RAM image, the registers or the live-memory functions, and the reply goes out as
 * the scripted fault allows. The test's thread and the server's thread share that state under
 * m_mutex. The port and the start error are handed over by the m_started semaphore instead, so
 * Start has to return before the port is used.
 */
#include "scriptedopenocd.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char kTerminator = '\x1a';
// The back end's wrapping of every command.
const QRegularExpression kWrapped(QStringLiteral("^format \"%d %s\" \\[catch \\{(.*)\\} (\\w+)\\] \\$\\2$"),
                                  QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kReadMemory(QStringLiteral("^read_memory (\\S+) (\\S+) (\\S+)$"));
const QRegularExpression kWriteMemory(QStringLiteral("^write_memory (\\S+) (\\S+) \\{([^}]*)\\}$"));
const QRegularExpression kGetReg(QStringLiteral("get_reg \\{(\\w+)\\}"));

// Base 0 lets the prefix decide: "0x20" and "32" both give 32.
quint64 Number(const QString &text, bool *ok)
{
    return text.toULongLong(ok, 0);
}

} // namespace

CScriptedOpenOcd::CScriptedOpenOcd() = default;

CScriptedOpenOcd::~CScriptedOpenOcd()
{
    // The thread is ended here, before the members it uses are destroyed.
    quit();
    wait();
}

bool CScriptedOpenOcd::Start(QString &error)
{
    start();
    // Waits until run has either the port or an error to show; run releases the semaphore on both
    // paths, otherwise this would block for good.
    m_started.acquire();
    error = m_startError;
    return m_port != 0;
}

void CScriptedOpenOcd::run()
{
    // Created inside run so that the server and its sockets belong to this thread. Using them as
    // the context of the connections makes the handlers run here too, and not in the thread that
    // made the object.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        m_startError = server.errorString();
        m_started.release();
        return;
    }
    m_port = server.serverPort();
    connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Replies leave in order: one held back delays those after it.
            struct Connection
            {
                QByteArray pending;
                QList<QByteArray> held;
                bool holding = false;
            };
            auto *conn = new Connection;
            // The connection record is freed when its socket disconnects, so no handler may touch
            // it after that.
            connect(socket, &QTcpSocket::disconnected, socket, [socket, conn] {
                delete conn;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, conn] {
                conn->pending.append(socket->readAll());
                int end;
                // One read can bring several commands or just a part of one; an unfinished rest
                // stays in pending until more bytes arrive.
                while ((end = conn->pending.indexOf(kTerminator)) >= 0) {
                    const QByteArray line = conn->pending.left(end);
                    conn->pending.remove(0, end + 1);
                    Fault fault;
                    int delayMs;
                    {
                        // The fault is taken and cleared in one locked step, so it hits exactly
                        // one command, whichever connection sends it. The lock must end before
                        // Answer, because Execute takes the same non-recursive mutex.
                        QMutexLocker lock(&m_mutex);
                        fault = m_fault;
                        delayMs = m_delayMs;
                        m_fault = Fault::None;
                    }
                    // The command runs before the fault is applied: a write whose reply is dropped
                    // or delayed has still changed the memory and is listed in Commands.
                    const QByteArray reply = Answer(line);
                    switch (fault) {
                    case Fault::None:
                        if (conn->holding)
                            conn->held << reply + kTerminator;
                        else
                            socket->write(reply + kTerminator);
                        break;
                    case Fault::Drop:
                        socket->abort();
                        // abort emits disconnected at once, which deletes conn; going round the
                        // loop again would read freed memory.
                        return;
                    case Fault::NoTerminator:
                        socket->write(reply);
                        break;
                    case Fault::Huge:
                        socket->write(QByteArray(300 * 1024, '7'));
                        break;
                    case Fault::Late:
                        conn->holding = true;
                        // Commands that arrive during the delay are executed at once but their
                        // replies wait in held. With a delay of 200 ms for A and B arriving after
                        // 50 ms, both replies leave at 200 ms, A first.
                        QTimer::singleShot(delayMs, socket, [socket, conn, reply] {
                            socket->write(reply + kTerminator);
                            for (const QByteArray &next : qAsConst(conn->held))
                                socket->write(next);
                            conn->held.clear();
                            conn->holding = false;
                        });
                        break;
                    }
                }
            });
        }
    });
    m_started.release();
    exec();
}

void CScriptedOpenOcd::AddRam(quint32 base, int size)
{
    QMutexLocker lock(&m_mutex);
    m_ram.append({base, QByteArray(size, '\0')});
}

CScriptedOpenOcd::Region *CScriptedOpenOcd::Find(quint32 address, qint64 size)
{
    // The whole range must lie in one region. With base 0x20000000 and 0x1000 bytes, four bytes at
    // 0x20000FFC fit (0xFFC + 4 = 0x1000), while four at 0x20000FFE find nothing.
    for (Region &region : m_ram) {
        if (address >= region.base && qint64(address - region.base) + size <= region.bytes.size())
            return &region;
    }
    return nullptr;
}

QByteArray CScriptedOpenOcd::Ram(quint32 address, int size) const
{
    QMutexLocker lock(&m_mutex);
    // Find returns a writable region and so is not const; the cast is used for reading only. A
    // range outside the image gives an empty array.
    Region *region = const_cast<CScriptedOpenOcd *>(this)->Find(address, size);
    return region ? region->bytes.mid(int(address - region->base), size) : QByteArray();
}

void CScriptedOpenOcd::SetRam(quint32 address, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    // Bytes that do not fit wholly into one region are ignored without notice, so AddRam has to
    // come first.
    if (Region *region = Find(address, bytes.size()))
        region->bytes.replace(int(address - region->base), bytes.size(), bytes);
}

void CScriptedOpenOcd::SetRegister(const QString &name, quint32 value)
{
    QMutexLocker lock(&m_mutex);
    m_registers.insert(name, value);
}

void CScriptedOpenOcd::ServeMemory(MemoryRead read, MemoryWrite write)
{
    QMutexLocker lock(&m_mutex);
    m_read = std::move(read);
    m_write = std::move(write);
}

void CScriptedOpenOcd::FailNext(Fault fault, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_fault = fault;
    m_delayMs = delayMs;
}

QStringList CScriptedOpenOcd::Commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

void CScriptedOpenOcd::ClearCommands()
{
    QMutexLocker lock(&m_mutex);
    m_commands.clear();
}

QByteArray CScriptedOpenOcd::Answer(const QByteArray &line)
{
    const QString text = QString::fromUtf8(line);
    // For example, format "%d %s" [catch {version} r] $r yields version; the variable after the
    // dollar sign must be the one catch filled.
    const QRegularExpressionMatch wrapped = kWrapped.match(text);
    const QString command = wrapped.hasMatch() ? wrapped.captured(1) : text;
    QString result;
    const bool ok = Execute(command, result);
    // A bare command gets its result or error text alone, as the real server sends it.
    if (!wrapped.hasMatch())
        return result.toUtf8();
    // The leading digit is the code of Tcl's catch: 0 for success, 1 for an error.
    return (ok ? QByteArray("0 ") : QByteArray("1 ")) + result.toUtf8();
}

bool CScriptedOpenOcd::Execute(const QString &command, QString &result)
{
    // Held for the whole command, the live-memory functions included, so those must not call this
    // object's locking methods such as Ram or Commands: that would deadlock.
    QMutexLocker lock(&m_mutex);
    // Recorded before it is recognised, so refused and unknown commands appear in the list too.
    m_commands << command;
    if (command == QLatin1String("version")) {
        result = QLatin1String(kVersion);
        return true;
    }
    if (command.startsWith(QLatin1String("info commands "))) {
        const QString name = command.mid(14);
        static const QStringList known = {"version", "read_memory", "write_memory", "get_reg", "halt", "resume"};
        // An unknown name is no error: the command succeeds with an empty list.
        result = known.contains(name) ? name : QString();
        return true;
    }
    if (command.startsWith(QLatin1String("adapter speed "))) {
        result = QStringLiteral("adapter speed: %1 kHz\n").arg(command.mid(14));
        return true;
    }
    if (command == QLatin1String("target current")) {
        result = QLatin1String(kTarget);
        return true;
    }
    if (command == QLatin1String("reset run")) {
        result.clear();
        return true;
    }
    const QRegularExpressionMatch reg = kGetReg.match(command);
    // The pattern is not anchored, so get_reg is found inside a longer script; the script must
    // also mention curstate to be answered here.
    if (reg.hasMatch() && command.contains(QLatin1String("curstate"))) {
        const QString name = reg.captured(1);
        if (!m_registers.contains(name)) {
            result = QStringLiteral("unknown register '%1'").arg(name);
            return false;
        }
        // Padded to eight hex digits: 31 becomes 0x0000001f.
        result = QStringLiteral("0x%1").arg(m_registers.value(name), 8, 16, QLatin1Char('0'));
        return true;
    }
    const QRegularExpressionMatch read = kReadMemory.match(command);
    const QRegularExpressionMatch write = kWriteMemory.match(command);
    if (read.hasMatch() || write.hasMatch()) {
        const QRegularExpressionMatch &match = read.hasMatch() ? read : write;
        const QString name = read.hasMatch() ? QStringLiteral("read_memory") : QStringLiteral("write_memory");
        bool okAddress = false;
        bool okWidth = false;
        const quint64 address = Number(match.captured(1), &okAddress);
        const quint64 width = Number(match.captured(2), &okWidth);
        if (!okWidth || (width != 8 && width != 16 && width != 32 && width != 64)) {
            result = QStringLiteral("invalid width, must be 8, 16, 32 or 64");
            return false;
        }
        const int step = int(width / 8);
        QStringList values;
        quint64 count = 0;
        if (read.hasMatch()) {
            bool okCount = false;
            count = Number(match.captured(3), &okCount);
            // The limit counts elements, not bytes: 65536 elements of 32 bits, 256 KiB, still
            // pass.
            if (okCount && count > 65536) {
                result = QStringLiteral("read_memory: too large read request, exeeds 64K elements");
                return false;
            }
        } else {
            values = match.captured(3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            count = quint64(values.size());
        }
        const QString failed = QStringLiteral("%1: failed to %2 memory").arg(name, read.hasMatch() ? "read" : "write");
        // A live target: its memory as one region for this command.
        Region live;
        // Having a read function selects live memory for writes as well, so ServeMemory needs both
        // functions or neither.
        if (m_read && okAddress && address <= 0xFFFFFFFFull && count > 0) {
            live.base = quint32(address);
            const int size = int(count) * step;
            if (read.hasMatch() && (!m_read(live.base, size, live.bytes) || live.bytes.size() != size)) {
                result = failed;
                return false;
            }
            // For a write this makes room for the new values, which fill it completely, so the
            // target is not read first.
            live.bytes.resize(size);
        }
        Region *region = live.bytes.size() ? &live
                         : okAddress && address <= 0xFFFFFFFFull ? Find(quint32(address), qint64(count) * step)
                                                                 : nullptr;
        // With no elements a region is not needed: the loop does not run and the result is empty.
        if (!region && count > 0) {
            result = failed;
            return false;
        }
        QStringList out;
        for (quint64 i = 0; i < count; ++i) {
            // Offset of the element in its region: address 0x20000010 in a region at 0x20000000,
            // third 32-bit element, gives 16 + 2 * 4 = 24. Live memory starts at the address
            // itself, so its offsets start at 0.
            const int at = int(quint32(address) - region->base) + int(i) * step;
            if (read.hasMatch()) {
                quint64 value = 0;
                // Little-endian, so the highest byte is taken first: 78 56 34 12 in memory reads
                // as 0x12345678.
                for (int b = step - 1; b >= 0; --b)
                    value = (value << 8) | quint8(region->bytes.at(at + b));
                out << QStringLiteral("0x%1").arg(value, 0, 16);
            } else {
                bool okValue = false;
                const quint64 value = Number(values.at(int(i)), &okValue);
                if (!okValue) {
                    result = QStringLiteral("write_memory: failed to write memory");
                    return false;
                }
                // Lowest byte first, and bits above the width are lost: 0x1FF written with width 8
                // stores FF.
                for (int b = 0; b < step; ++b)
                    region->bytes[at + b] = char(value >> (8 * b));
            }
        }
        // The live target gets all values in one call after the loop, so a value that cannot be
        // parsed leaves it untouched. In the RAM image the elements before such a value are
        // already stored.
        if (region == &live && write.hasMatch() && !m_write(live.base, live.bytes)) {
            result = failed;
            return false;
        }
        result = out.join(QLatin1Char(' '));
        return true;
    }
    // Names the first word alone, as Tcl does: "foo bar" is reported as "foo".
    result = QStringLiteral("invalid command name \"%1\"").arg(command.section(QLatin1Char(' '), 0, 0));
    return false;
}
