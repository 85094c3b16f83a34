// The console's commands against a simulated MCU behind the real J-Link adaptor: the local
// interpreter's commands with good and bad arguments, writes and memory reads that reach the
// target's RAM, lines sent down the RTT channel and the firmware's answers coming back, answers
// of several lines in the sync file, and failures reported as failures.
#include "consoletarget.h"
#include "mytextedit.h"
#include "runlocalcommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QtEndian>

namespace {

// Runs console commands against one ConsoleTarget and checks their outcome in the returned
// message, in the lines of the console's text view and in the bytes of the simulated board's RAM.
// The target is shared by the test functions, so init writes the firmware's start values back,
// reopens a closed link and selects the local interpreter. Run passes a line through
// FrmCmd::ExecuteLine and ViewLines reads what was shown. In the RTT test Advance lets the
// simulated firmware run, and the answer is then awaited in the numbered history.
quint32 Addr(const char *name)
{
    return CSimFirmware::Symbol(QLatin1String(name)).addr;
}

// Eight hex digits in upper case, padded with zeros, as the replies print an address: 0x20 becomes
// 00000020. The "0X" in front comes from the caller.
QString Hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

const QString kNotConnected = QStringLiteral("命令执行失败，请先启动连接");

} // namespace

class tst_ConsoleCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commands_data();
    void commands();
    void writeVarLandsInTheTargetRam();
    void readAddrReadsTheTargetRam();
    void sendButtonShowsTheLinesAndKeepsTheHistory();
    void multiLineReplyIsSyncedLineByLine();
    void execCommandNeedsTheTargetsRtt();
    void rttLinesGoDownAndAnswersComeBack();
    void commandsNeedAnOpenLink_data();
    void commandsNeedAnOpenLink();
    void failedRttSendIsAnError();

private:
    QStringList ViewLines() const;
    // Returns the message and sets ok to what ExecuteLine returned. It sends in the current mode
    // of comboSend, which init sets to the local interpreter.
    QString Run(const QString &line, bool &ok);

    std::unique_ptr<ConsoleTarget> m_target;
    // The firmware's variables as it laid them out, by address.
    QMap<quint32, QByteArray> m_bootVariables;
};

void tst_ConsoleCommands::initTestCase()
{
    m_target = std::make_unique<ConsoleTarget>();
    // Set before init makes the first connection. g_gain is the one watched variable, so read-var
    // can be tested both on a watched name and on names that have to be read from the target on
    // demand.
    m_target->watchNames = QStringList{QStringLiteral("g_gain")};
    for (const SimSymbol &s : CSimFirmware::Symbols()) {
        // Names with a dot are members such as g_motor.mode and lie inside a variable that is
        // saved whole, so they are skipped. The bytes are taken before the first connection and
        // before any command writes.
        if (s.name.startsWith(QLatin1String("g_")) && !s.name.contains(QLatin1Char('.')))
            m_bootVariables.insert(s.addr, m_target->board->Read(s.addr, s.size));
    }
}

void tst_ConsoleCommands::cleanupTestCase()
{
    m_target.reset();
}

void tst_ConsoleCommands::init()
{
    // Every function starts on the firmware's own values (the set point, the gain, the motor)
    // and an open link; those about a closed one close it themselves.
    for (auto it = m_bootVariables.cbegin(); it != m_bootVariables.cend(); ++it)
        QVERIFY(m_target->board->Write(it.key(), it.value()));
    // Tests that disconnect leave the link closed, and the next init opens it again. Since init
    // runs before each data row too, the rows of a table do not depend on the state the previous
    // row left.
    if (!m_target->window->connected) {
        QVERIFY(m_target->Connect());
        QCOMPARE(m_target->window->debugLibType, 2);
        // The watched variable has its first value.
        QTRY_VERIFY_WITH_TIMEOUT(m_target->window->ValueCount(QStringLiteral("g_gain")) > 0, 10000);
    }
    // The console outlives a test function, so the RTT mode chosen by an earlier one would
    // otherwise send local commands down the channel.
    m_target->console->findChild<QComboBox *>(QStringLiteral("comboSend"))->setCurrentIndex(0);
}

QStringList tst_ConsoleCommands::ViewLines() const
{
    return m_target->console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

QString tst_ConsoleCommands::Run(const QString &line, bool &ok)
{
    QString message;
    ok = m_target->console->ExecuteLine(line, message);
    return message;
}

void tst_ConsoleCommands::commands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("isError");

    const QString setpoint = Hex8(Addr("g_setpoint"));
    const QString ghost = Hex8(ConsoleTarget::GHOST_ADDR);

    QTest::newRow("blank") << QStringLiteral(" \t ") << QStringLiteral("错误: 空指令") << true;
    QTest::newRow("unknown") << QStringLiteral("Peek 1") << QStringLiteral("错误: 未知指令: peek") << true;

    QTest::newRow("read-var watched") << QStringLiteral("read-var g_gain") << QStringLiteral("g_gain = 1") << false;
    QTest::newRow("read-var read now")
        << QStringLiteral("read-var  g_setpoint") << QStringLiteral("g_setpoint = 1000") << false;
    // An unknown name among several gets its own line and the command still counts as answered.
    // The command word may be in capitals.
    QTest::newRow("read-var capitals, several")
        << QStringLiteral("READ-VAR g_setpoint nosuch g_motor.mode")
        << QStringLiteral("g_setpoint = 1000\nnosuch = <变量不存在>\ng_motor.mode = 0") << false;
    // A variable that exists but cannot be read makes the whole command an error, yet the name
    // after it is still read and listed.
    QTest::newRow("read-var read fails")
        << QStringLiteral("read-var ghost g_setpoint")
        << QStringLiteral("ghost = <直接读取失败>\ng_setpoint = 1000") << true;
    QTest::newRow("read-var no name")
        << QStringLiteral("read-var")
        << QStringLiteral("错误: read-var 缺少变量名，格式: read-var <name1> [name2] ...") << true;

    // 1000 is 0x3E8 and the target stores the low byte first, hence E8 03 00 00.
    QTest::newRow("read-addr hex")
        << QStringLiteral("read-addr 0x%1 4").arg(setpoint)
        << QStringLiteral("0X%1 [4字节] = E8 03 00 00").arg(setpoint) << false;
    // The address goes in as a plain decimal number and the count with a leading zero; both must
    // give the same reply as the hex form.
    QTest::newRow("read-addr decimal and octal")
        << QStringLiteral("read-addr %1 04").arg(Addr("g_setpoint"))
        << QStringLiteral("0X%1 [4字节] = E8 03 00 00").arg(setpoint) << false;
    QTest::newRow("read-addr missing count")
        << QStringLiteral("read-addr 0x20000000")
        << QStringLiteral("错误: read-addr 缺少参数，格式: read-addr <地址> <字节数>") << true;
    QTest::newRow("read-addr bad address")
        << QStringLiteral("read-addr 0x2000000g 4") << QStringLiteral("错误: 无效地址: 0x2000000g") << true;
    // 0x100000000 is 2^32, one more than a 32-bit address can hold; cut to 32 bits it would become
    // a read at 0.
    QTest::newRow("read-addr address past 32 bits")
        << QStringLiteral("read-addr 0x100000000 4") << QStringLiteral("错误: 无效地址: 0x100000000") << true;
    QTest::newRow("read-addr negative address")
        << QStringLiteral("read-addr -1 4") << QStringLiteral("错误: 无效地址: -1") << true;
    QTest::newRow("read-addr zero count")
        << QStringLiteral("read-addr 0x20000000 0") << QStringLiteral("错误: 无效字节数: 0") << true;
    QTest::newRow("read-addr count no number")
        << QStringLiteral("read-addr 0x20000000 four") << QStringLiteral("错误: 无效字节数: four") << true;
    QTest::newRow("read-addr count above the limit")
        << QStringLiteral("read-addr 0x20000000 4097")
        << QStringLiteral("错误: 字节数超过上限 4096: 4097") << true;
    // 0xFFFFFFF0 + 0x11 is 0x100000001, so the last byte would lie one past 0xFFFFFFFF. In 32-bit
    // arithmetic the sum wraps to 1 and would look like a small, valid end.
    QTest::newRow("read-addr wraps")
        << QStringLiteral("read-addr 0xFFFFFFF0 0x11")
        << QStringLiteral("错误: 地址范围越过 0xFFFFFFFF: 0xFFFFFFF0 + 0x11") << true;
    // Sixteen bytes end exactly on 0xFFFFFFFF and pass the range check, so the failure is the
    // target's: nothing answers at that address.
    QTest::newRow("read-addr up to the top, not there")
        << QStringLiteral("read-addr 0xfffffff0 16") << QStringLiteral("错误: 读取地址 0XFFFFFFF0 失败") << true;
    QTest::newRow("read-addr not there")
        << QStringLiteral("read-addr 0x%1 4").arg(ghost)
        << QStringLiteral("错误: 读取地址 0X%1 失败").arg(ghost) << true;

    QTest::newRow("write-var missing")
        << QStringLiteral("write-var")
        << QStringLiteral("错误: write-var 缺少参数，格式: write-var <name>=<value>") << true;
    QTest::newRow("write-var no =")
        << QStringLiteral("write-var g_setpoint") << QStringLiteral("错误: write-var 格式错误，应为 name=value") << true;
    QTest::newRow("write-var no name")
        << QStringLiteral("write-var =5") << QStringLiteral("错误: write-var 格式错误，应为 name=value") << true;
    QTest::newRow("write-var blanks around =")
        << QStringLiteral("write-var g_setpoint = 5") << QStringLiteral("错误: write-var 格式错误，应为 name=value") << true;
    QTest::newRow("write-var unknown") << QStringLiteral("write-var nosuch=1")
                                       << QStringLiteral("写入失败: nosuch\n变量不存在: nosuch") << true;
    QTest::newRow("write-var not a number")
        << QStringLiteral("write-var g_setpoint=ten")
        << QStringLiteral("写入失败: g_setpoint\n不是有效的数值: ten") << true;
    QTest::newRow("write-var not there") << QStringLiteral("write-var ghost=1")
                                         << QStringLiteral("写入失败: ghost\n写入目标失败: ghost") << true;
    QTest::newRow("write-var out of range")
        << QStringLiteral("write-var g_setpoint=3000000000")
        << QStringLiteral("写入失败: g_setpoint\n数值超出范围: 3000000000 (可写 -2147483648 ~ 2147483647)") << true;
    // The one successful write in this table uses the value already there, because commands checks
    // after each row that g_setpoint is still 1000.
    QTest::newRow("write-var same value")
        << QStringLiteral("Write-Var g_setpoint=1000") << QStringLiteral("写入成功: g_setpoint = 1000") << false;
}

void tst_ConsoleCommands::commands()
{
    QFETCH(QString, line);
    QFETCH(QString, reply);
    QFETCH(bool, isError);

    // Starts as the opposite of the expected value, so a call that does not set it fails the test.
    bool error = !isError;
    QCOMPARE(runLocalCommand(line, error), reply);
    QCOMPARE(error, isError);

    // The console shows the line and the answer in its colours, and reports the outcome.
    bool ok = isError;
    QCOMPARE(Run(line, ok), reply);
    QCOMPARE(ok, !isError);
    const QStringList lines = ViewLines();
    const QStringList replyLines = reply.split(QLatin1Char('\n'));
    // Guards the indexes below: the command stands one line above the answer, so a reply of n
    // lines needs at least n + 1 in the view.
    QVERIFY(lines.size() > replyLines.size());
    QCOMPARE(lines.at(lines.size() - replyLines.size() - 1), QStringLiteral("[命令] ") + line);
    // Only the first line of a reply carries the label in the view; the following lines are bare.
    // For three lines the command is at size - 4 and the answer starts at size - 3.
    QCOMPARE(lines.mid(lines.size() - replyLines.size()).join(QLatin1Char('\n')),
             (isError ? QStringLiteral("[错误] ") : QStringLiteral("[应答] ")) + reply);
    QCOMPARE(int(m_target->board->ReadU32(Addr("g_setpoint"))), 1000);
}

void tst_ConsoleCommands::writeVarLandsInTheTargetRam()
{
    bool ok = false;
    QCOMPARE(Run(QStringLiteral("write-var g_setpoint=-300"), ok), QStringLiteral("写入成功: g_setpoint = -300"));
    QVERIFY(ok);
    QCOMPARE(qint32(m_target->board->ReadU32(Addr("g_setpoint"))), -300);
    // The firmware acts on it: the drive turns backwards.
    m_target->firmware->Advance(5);
    // The speed is a 16-bit field and ReadU32 fetches four bytes, so the upper half is masked off
    // before the sign is taken. Advance(5) has brought it to -5 on the way to -300.
    QCOMPARE(qint16(m_target->board->ReadU32(Addr("g_motor.speed")) & 0xffff), qint16(-5));

    // A float through its C type, a bit field without touching its neighbours.
    QCOMPARE(Run(QStringLiteral("write-var g_gain=2.5"), ok), QStringLiteral("写入成功: g_gain = 2.5"));
    const quint32 gainBits = m_target->board->ReadU32(Addr("g_gain"));
    float gain = 0;
    memcpy(&gain, &gainBits, sizeof gain);
    QCOMPARE(gain, 2.5f);
    const quint32 status = m_target->board->ReadU32(Addr("g_status"));
    QCOMPARE(Run(QStringLiteral("write-var g_status.level=9"), ok), QStringLiteral("写入成功: g_status.level = 9"));
    // level occupies bits 4 to 7: 9 shifted left by 4 is 0x90, the mask ~0xF0 clears the old
    // level, and the remaining bits must equal those read before the write.
    QCOMPARE(m_target->board->ReadU32(Addr("g_status")), (status & ~0xF0u) | 0x90u);

    // A value that does not fit leaves the RAM alone.
    QCOMPARE(Run(QStringLiteral("write-var g_motor.mode=256"), ok),
             QStringLiteral("写入失败: g_motor.mode\n数值超出范围: 256 (可写 0 ~ 255)"));
    QVERIFY(!ok);
    QCOMPARE(m_target->board->Read(Addr("g_motor.mode"), 1), QByteArray(1, '\0'));

    Run(QStringLiteral("write-var g_setpoint=1000"), ok);
    QVERIFY(ok);
    Run(QStringLiteral("write-var g_gain=1"), ok);
    QVERIFY(ok);
}

void tst_ConsoleCommands::readAddrReadsTheTargetRam()
{
    const quint32 scratch = Addr("g_scratch");
    QByteArray pattern(4096, '\0');
    // Since 7 is odd, 256 neighbouring bytes are all different: 03, 0A, 11 and so on. A reply that
    // is shifted or has lost a byte cannot match.
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = char(i * 7 + 3);
    // The scratch area and what follows it to the end of RAM and beyond: fill 4096 bytes that
    // lie in RAM.
    const quint32 base = CSimFirmware::RAM_BASE + CSimFirmware::RAM_SIZE - 4096;
    QVERIFY(m_target->board->Write(base, pattern));
    // Written after the pattern. 00 and the bytes from 80 up show that a zero is not taken as an
    // end and that no sign extension turns 80 into FFFFFF80.
    QVERIFY(m_target->board->Write(scratch, QByteArray::fromHex("00ff7f80a5")));

    bool ok = false;
    QCOMPARE(Run(QStringLiteral("read-addr 0x%1 5").arg(scratch, 0, 16), ok),
             QStringLiteral("0X%1 [5字节] = 00 FF 7F 80 A5").arg(Hex8(scratch)));
    QVERIFY(ok);

    // The largest read, to the last byte of RAM.
    const QString big = Run(QStringLiteral("read-addr 0x%1 4096").arg(base, 0, 16), ok);
    QVERIFY(ok);
    const QString prefix = QStringLiteral("0X%1 [4096字节] = ").arg(Hex8(base));
    QVERIFY(big.startsWith(prefix));
    QCOMPARE(big.mid(prefix.size()), QString::fromLatin1(pattern.toHex(' ').toUpper()));
    // One byte more runs off the end of RAM.
    QCOMPARE(Run(QStringLiteral("read-addr 0x%1 4096").arg(base + 1, 0, 16), ok),
             QStringLiteral("错误: 读取地址 0X%1 失败").arg(Hex8(base + 1)));
    QVERIFY(!ok);
}

void tst_ConsoleCommands::sendButtonShowsTheLinesAndKeepsTheHistory()
{
    FrmCmd *console = m_target->console;
    auto *input = console->findChild<MyTextEdit *>(QStringLiteral("editSend"));
    auto *send = console->findChild<QPushButton *>(QStringLiteral("btnSend"));

    // Line breaks of the input are removed, blanks at the ends trimmed.
    input->setPlainText(QStringLiteral("  read-var\ng_setpoint \n"));
    // The break between the words goes without a blank in its place, so the two parts join into
    // one unknown word, and the failed line is still put into the history.
    send->click();
    QStringList lines = ViewLines();
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{QStringLiteral("[命令] read-varg_setpoint"), QStringLiteral("[错误] 错误: 未知指令: read-varg_setpoint")}));
    QVERIFY(input->toPlainText().isEmpty());
    QCOMPARE(input->History().last(), QStringLiteral("read-varg_setpoint"));

    // Enter in the input box sends.
    input->setPlainText(QStringLiteral("read-var g_setpoint"));
    QTest::keyClick(input, Qt::Key_Return);
    lines = ViewLines();
    QCOMPARE(lines.last(), QStringLiteral("[应答] g_setpoint = 1000"));
    QCOMPARE(input->History().last(), QStringLiteral("read-var g_setpoint"));

    // An empty send adds an empty line and nothing to the history.
    const int before = ViewLines().size();
    const QStringList history = input->History();
    send->click();
    QCOMPARE(ViewLines().size(), before + 1);
    QCOMPARE(ViewLines().last(), QString());
    QCOMPARE(input->History(), history);
}

// A reply of several lines goes to the sync file as one record per line, each with its own
// time stamp and label, as a reader of the file expects of every line.
void tst_ConsoleCommands::multiLineReplyIsSyncedLineByLine()
{
    FrmCmd *console = m_target->console;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("console.log"));
    console->findChild<QCheckBox *>(QStringLiteral("checkTStamp"))->setChecked(true);
    // The path is set before the box is checked, because checking it opens the file under the path
    // shown.
    console->findChild<QLineEdit *>(QStringLiteral("editSyncFile"))->setText(log);
    auto *sync = console->findChild<QCheckBox *>(QStringLiteral("checkSync2File"));
    sync->setChecked(true);
    QVERIFY(console->IsSyncing());

    console->findChild<MyTextEdit *>(QStringLiteral("editSend"))->setPlainText(
        QStringLiteral("read-var g_setpoint nosuch g_motor.mode"));
    console->findChild<QPushButton *>(QStringLiteral("btnSend"))->click();
    // Switching the sync off ends the writing, so the file can be read below. The time stamp goes
    // off as well, since the console is shared and other tests compare lines without one.
    sync->setChecked(false);
    console->findChild<QCheckBox *>(QStringLiteral("checkTStamp"))->setChecked(false);
    QVERIFY(!console->IsSyncing());

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    QVERIFY2(text.endsWith(QLatin1String("\r\n")), qPrintable(text));
    // The final CR LF is cut first; split would otherwise give an empty fifth record after the
    // command and its three answers.
    const QStringList records = text.left(text.size() - 2).split(QStringLiteral("\r\n"));
    const QString stamp = QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]");
    const QStringList expected{QStringLiteral("\\[命令\\] read-var g_setpoint nosuch g_motor\\.mode"),
                               QStringLiteral("\\[应答\\] g_setpoint = 1000"),
                               QStringLiteral("\\[应答\\] nosuch = <变量不存在>"),
                               QStringLiteral("\\[应答\\] g_motor\\.mode = 0")};
    QCOMPARE(records.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // The anchors make the whole record match, so two lines run together or extra text after
        // the answer would fail.
        const QRegularExpression record(QStringLiteral("^") + stamp + expected.at(i) + QStringLiteral("$"));
        QVERIFY2(record.match(records.at(i)).hasMatch(), qPrintable(records.at(i)));
    }
}

void tst_ConsoleCommands::execCommandNeedsTheTargetsRtt()
{
    FrmCmd *console = m_target->console;
    auto *input = console->findChild<MyTextEdit *>(QStringLiteral("editSend"));
    QString message;

    QVERIFY(console->ExecCommand(QStringLiteral("read-var g_setpoint"), &message));
    QCOMPARE(message, QStringLiteral("g_setpoint = 1000"));
    QVERIFY(input->toPlainText().isEmpty());
    QCOMPARE(input->History().last(), QStringLiteral("read-var g_setpoint"));
    // A command whose answer is an error failed: a ticket step must not pass on it.
    QVERIFY(!console->ExecCommand(QStringLiteral("write-var nosuch=1"), &message));
    QCOMPARE(message, QStringLiteral("写入失败: nosuch\n变量不存在: nosuch"));
    QVERIFY(!console->ExecCommand(QString(), &message));
    // What the user was typing stays in the input box.
    input->setPlainText(QStringLiteral("read-var g_"));
    QVERIFY(console->ExecCommand(QStringLiteral("read-var g_gain"), &message));
    QCOMPARE(ViewLines().last(), QStringLiteral("[应答] g_gain = 1"));
    QCOMPARE(input->toPlainText(), QStringLiteral("read-var g_"));
    input->clear();

    // Without the target's RTT found at connect nothing happens, and the message says what the
    // link lacks.
    const int lines = ViewLines().size();
    // The link itself stays open; only the window's value for the debug library is cleared, so the
    // refusal tested here is about the library and not the connection.
    m_target->window->debugLibType = 0;
    QVERIFY(!console->ExecCommand(QStringLiteral("read-var g_setpoint"), &message));
    QCOMPARE(message, QStringLiteral("命令执行失败：需要调试库为RTT或ORVANE的连接；当前连接：%1，调试库：无")
                          .arg(LinkManager::instance()->Description().trimmed()));
    QCOMPARE(ViewLines().size(), lines);
    // init connects only when the link is closed and would not set this again for the next
    // function.
    m_target->window->debugLibType = 2;
}

void tst_ConsoleCommands::rttLinesGoDownAndAnswersComeBack()
{
    FrmCmd *console = m_target->console;
    console->findChild<QComboBox *>(QStringLiteral("comboSend"))->setCurrentIndex(1);
    QCOMPARE(console->SendMode(), 1);
    quint64 oldest = 0, latest = 0;
    bool truncated = false;
    // Only latest matters here: the numbering goes on from earlier functions, so the test reads
    // from the newest number instead of from 1.
    console->ReadConsoleLines(0, 1, oldest, latest, truncated);
    const quint64 before = latest;

    // The lines go down without line breaks, each whole, longer than the channel variable's
    // four bytes; the firmware answers what it gathered once it holds a down buffer's worth
    // (64 bytes) without an end of line.
    const QString first = QStringLiteral("set speed ") + QString(30, QLatin1Char('x'));
    // first has 10 + 30 = 40 characters and second 9 + 21 = 30. The first alone stays below 64 and
    // gets no answer; together they make 70.
    const QString second = QStringLiteral("and hold ") + QString(21, QLatin1Char('y'));
    QString message;
    QVERIFY(console->ExecuteLine(first, message));
    QCOMPARE(ViewLines().last(), QStringLiteral("[发送] ") + first);
    // Lets the firmware take the first line out of the down buffer; 40 and 30 bytes together would
    // not fit into its 64.
    m_target->firmware->Advance(1);
    QVERIFY(console->ExecuteLine(second, message));
    m_target->firmware->Advance(1);
    const QString command = first + second;
    // The firmware ends its lines with LF alone, which stays (only CR LF is taken off).
    QList<ConsoleLine> received;
    // The read is repeated until a line arrives, and received keeps the result of the last try.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(received = console->ReadConsoleLines(before, 10, oldest, latest, truncated)).isEmpty(), 10000);
    QCOMPARE(received.first().text, QStringLiteral("echo: ") + command + QLatin1Char('\n'));
    QVERIFY(ViewLines().contains(QStringLiteral("[接收] echo: ") + command));

    // The firmware's own line comes in the next number.
    const quint64 echoed = received.first().seq;
    // Long enough for one status line. The expected seconds come from the firmware's own uptime,
    // so time already run in earlier tests does not matter.
    m_target->firmware->Advance(1000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !(received = console->ReadConsoleLines(echoed, 10, oldest, latest, truncated)).isEmpty(), 10000);
    QCOMPARE(received.first().seq, echoed + 1);
    QVERIFY2(received.first().text.startsWith(
                 QStringLiteral("uptime %1 s, counter=").arg(m_target->firmware->Uptime() / CSimFirmware::STATUS_PERIOD_MS)),
             qPrintable(received.first().text));
}

void tst_ConsoleCommands::commandsNeedAnOpenLink_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("read-var") << QStringLiteral("read-var g_setpoint");
    QTest::newRow("read-addr") << QStringLiteral("read-addr 0x20000000 4");
    QTest::newRow("write-var") << QStringLiteral("write-var g_setpoint=5");
}

void tst_ConsoleCommands::commandsNeedAnOpenLink()
{
    QFETCH(QString, line);
    m_target->Disconnect();
    QVERIFY(!LinkManager::instance()->IsOpen());
    bool ok = true;
    QCOMPARE(Run(line, ok), kNotConnected);
    QVERIFY(!ok);
    QCOMPARE(ViewLines().last(), QStringLiteral("[错误] ") + kNotConnected);
}

void tst_ConsoleCommands::failedRttSendIsAnError()
{
    FrmCmd *console = m_target->console;
    console->findChild<QComboBox *>(QStringLiteral("comboSend"))->setCurrentIndex(1);
    m_target->Disconnect();
    QVERIFY(!LinkManager::instance()->IsOpen());
    QString message;
    QVERIFY(!console->ExecuteLine(QStringLiteral("reboot"), message));
    QVERIFY(!message.isEmpty());
    const QStringList lines = ViewLines();
    // The line is shown as sent although the attempt fails, and the error follows below it.
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("[发送] reboot"));
    QCOMPARE(lines.last(), QStringLiteral("[错误] ") + message);
}

QTEST_MAIN(tst_ConsoleCommands)
#include "tst_consolecommands.moc"
