// The console's view and history without a target: received chunks, the numbered history read
// from another thread, the formatted lines and their colours, the menus and the export, the
// settings a project keeps and when a project's file sync starts.
#include "capturetranslator.h"
#include "fakemainwindow.h"
#include "fakeprompter.h"
#include "frmcmd.h"
#include "functool.h"
#include "mytextedit.h"
#include "runlocalcommand.h"
#include "syncfilewriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThread>

#include <atomic>

namespace {

// Checks FrmCmd alone, with a FakeMainWindow and a FakePrompter in place of the program around it.
// Chunks enter through OnConsoleValues, are decoded and numbered into a history that
// ReadConsoleLines serves, and are shown in the text view; AppendConsoleLine adds single lines of
// a given kind to the view and, while a sync runs, to the file. The history and the view are
// separate stores that are cleared in different ways. init builds everything anew, so numbers
// start at 1 in each function, and answers for the prompter must be queued before the call that
// asks.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A batch with the channel's text chunks, as the analysis delivers them.
SampleBatch ChannelBatch(const QStringList &chunks)
{
    SampleBatch batch;
    auto *entry = new VarSamples;
    entry->name = QStringLiteral("rtt_channel0");
    entry->texts = chunks;
    InsertSamples(batch, entry);
    return batch;
}

} // namespace

class tst_ConsoleView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receivedChunks_data();
    void receivedChunks();
    void historyKeepsTheNewestLines();
    void clearingKeepsTheNumbering();
    void historyReadFromAnotherThread();
    void linesAreLabelledColouredAndPlain();
    void outputAndInputMenus();
    void exportWritesTheView();
    void settingsRoundTrip();
    void encodingIsShownInItsOwnSpelling();
    void projectSyncInItsFolderStarts();
    void projectSyncElsewhereAsksFirst();
    void userSyncStartsAndFollowsThePath();
    void syncProblemsAreShown();
    void englishTexts();

private:
    QTextBrowser *View() const { return m_console->findChild<QTextBrowser *>(QStringLiteral("textBrowser")); }
    QStringList ViewLines() const { return View()->toPlainText().split(QLatin1Char('\n')); }
    QCheckBox *SyncBox() const { return m_console->findChild<QCheckBox *>(QStringLiteral("checkSync2File")); }
    QLineEdit *SyncPath() const { return m_console->findChild<QLineEdit *>(QStringLiteral("editSyncFile")); }
    // A project's console settings with file sync switched on; passing them to SetConsoleParam is
    // like opening such a project, which may ask before it writes.
    ConsoleParam SyncParam(const QString &path) const;

    FakeMainWindow *m_window = nullptr;
    FakePrompter *m_prompter = nullptr;
    FrmCmd *m_console = nullptr;
    QTemporaryDir *m_dir = nullptr;
};

void tst_ConsoleView::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_window = new FakeMainWindow;
    // The window and the prompter are in place before the console is built, and cleanup deletes in
    // the opposite order, with the folder last so that the console is gone before its files are
    // removed.
    m_window->Install();
    m_prompter = new FakePrompter;
    m_console = new FrmCmd;
    m_window->frmCmd = m_console;
}

void tst_ConsoleView::cleanup()
{
    delete m_console;
    delete m_prompter;
    delete m_window;
    delete m_dir;
}

ConsoleParam tst_ConsoleView::SyncParam(const QString &path) const
{
    ConsoleParam param;
    param.encode = QStringLiteral("UTF8");
    param.sync2File = true;
    param.syncFilePath = path;
    return param;
}

void tst_ConsoleView::receivedChunks_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF removed") << "GBK" << "speed=5\r\n" << "speed=5";
    // Only a CR LF behind other text is taken off; a chunk that is nothing but CR LF is kept as it
    // is.
    QTest::newRow("CR LF alone stays") << "GBK" << "\r\n" << "\r\n";
    QTest::newRow("CR LF inside stays") << "GBK" << "a\r\nb" << "a\r\nb";
    QTest::newRow("GBK") << "GBK" << FuncTool::UTF82GBK(QStringLiteral("温度=25\r\n")) << QStringLiteral("温度=25");
    // The length 7 is needed because the literal has a zero in it; fromLatin1 would otherwise stop
    // at "ok" by itself and the console would never see the rest.
    QTest::newRow("GBK ends at zero") << "GBK" << QString::fromLatin1("ok\0junk", 7) << "ok";
    // fromLatin1 puts each UTF-8 byte into one character, which is how a chunk carries raw bytes;
    // the console has to restore the bytes before decoding them.
    QTest::newRow("UTF8") << "UTF8" << QString::fromLatin1(QStringLiteral("温度=25").toUtf8()) << QStringLiteral("温度=25");
    // Other spellings of the two encodings, as hand-edited or older project files hold them.
    QTest::newRow("UTF-8") << "UTF-8" << QString::fromLatin1(QStringLiteral("温度=25").toUtf8()) << QStringLiteral("温度=25");
    QTest::newRow("utf8") << " utf8 " << QString::fromLatin1(QStringLiteral("温度=25").toUtf8()) << QStringLiteral("温度=25");
    QTest::newRow("gbk") << "gbk" << FuncTool::UTF82GBK(QStringLiteral("温度=25")) << QStringLiteral("温度=25");
}

void tst_ConsoleView::receivedChunks()
{
    QFETCH(QString, encoding);
    QFETCH(QString, chunk);
    QFETCH(QString, text);

    ConsoleParam param;
    param.encode = encoding;
    m_console->SetConsoleParam(param);
    m_console->OnConsoleValues(ChannelBatch({chunk}));
    quint64 oldest = 0, latest = 0;
    bool truncated = true;
    const QList<ConsoleLine> lines = m_console->ReadConsoleLines(0, 10, oldest, latest, truncated);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().seq, quint64(1));
    QCOMPARE(lines.first().text, text);
    // The history's time has a T between date and time, while the stamp shown in the view has a
    // blank.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                 .match(lines.first().timestamp).hasMatch(),
             qPrintable(lines.first().timestamp));
    QCOMPARE(oldest, quint64(1));
    QCOMPARE(latest, quint64(1));
    QVERIFY(!truncated);
}

void tst_ConsoleView::historyKeepsTheNewestLines()
{
    QStringList chunks;
    for (int n = 1; n <= 1001; ++n)
        chunks << QStringLiteral("line %1").arg(n);
    m_console->OnConsoleValues(ChannelBatch(chunks));
    // Lines of other kinds stay out of the history.
    m_console->AppendConsoleLine(QStringLiteral("read-var x"), CONSOLE_COMMAND);
    m_console->AppendConsoleLine(QStringLiteral("x = 1"), CONSOLE_ANSWER);
    m_console->AppendConsoleLine(QStringLiteral("bad"), CONSOLE_ERROR);
    m_console->AppendConsoleLine(QStringLiteral("go"), CONSOLE_SENT);

    quint64 oldest = 0, latest = 0;
    bool truncated = false;
    QList<ConsoleLine> lines = m_console->ReadConsoleLines(0, 10, oldest, latest, truncated);
    QCOMPARE(oldest, quint64(2));
    QCOMPARE(latest, quint64(1001));
    QVERIFY(truncated);
    QCOMPARE(lines.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(lines.at(i).seq, quint64(i + 2));
        QCOMPARE(lines.at(i).text, QStringLiteral("line %1").arg(i + 2));
    }
    // A limit below 1 reads one line; the end of the history is not truncated.
    lines = m_console->ReadConsoleLines(500, 0, oldest, latest, truncated);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().seq, quint64(501));
    QVERIFY(truncated);
    // After 991 there are exactly ten lines, 992 to 1001, so the limit of 1000 is not reached and
    // nothing remains.
    lines = m_console->ReadConsoleLines(991, 1000, oldest, latest, truncated);
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.last().seq, quint64(1001));
    QVERIFY(!truncated);
    QVERIFY(m_console->ReadConsoleLines(1001, 10, oldest, latest, truncated).isEmpty());
    // The next number after the largest quint64 wraps to 0; the read must not start over with the
    // oldest line.
    QVERIFY(m_console->ReadConsoleLines(Q_UINT64_C(0xFFFFFFFFFFFFFFFF), 10, oldest, latest, truncated).isEmpty());
    QVERIFY(!truncated);
    // The view keeps its own 1000 lines.
    QCOMPARE(View()->document()->blockCount(), FrmCmd::VIEW_BLOCK_LIMIT);
    QCOMPARE(ViewLines().last(), QStringLiteral("[发送] go"));
}

void tst_ConsoleView::clearingKeepsTheNumbering()
{
    QStringList chunks;
    for (int n = 1; n <= 50; ++n)
        chunks << QStringLiteral("line %1").arg(n);
    m_console->OnConsoleValues(ChannelBatch(chunks));
    m_console->findChild<MyTextEdit *>(QStringLiteral("editSend"))->setPlainText(QStringLiteral("half typed"));
    // ClearOutput empties the view, the input box and the history, unlike the output menu's entry,
    // which leaves the history alone.
    m_console->ClearOutput();
    QVERIFY(View()->toPlainText().isEmpty());
    QVERIFY(m_console->findChild<MyTextEdit *>(QStringLiteral("editSend"))->toPlainText().isEmpty());

    quint64 oldest = 0, latest = 0;
    bool truncated = true;
    QVERIFY(m_console->ReadConsoleLines(50, 10, oldest, latest, truncated).isEmpty());
    // An empty history reports oldest as latest + 1, here 51 and 50: the number the next line will
    // get. A reader that has seen 50 can go on from there without a gap.
    QCOMPARE(oldest, quint64(51));
    QCOMPARE(latest, quint64(50));
    QVERIFY(!truncated);
    m_console->OnConsoleValues(ChannelBatch({QStringLiteral("after")}));
    const QList<ConsoleLine> lines = m_console->ReadConsoleLines(0, 10, oldest, latest, truncated);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().seq, quint64(51));
    QCOMPARE(oldest, quint64(51));
}

void tst_ConsoleView::historyReadFromAnotherThread()
{
    // Three times the history's 1000 lines, so a slow reader can fall behind and meet lines that
    // were dropped.
    constexpr int kLines = 3000;
    std::atomic<bool> stop{false};
    QStringList problems;
    quint64 seen = 0;
    int reads = 0;
    // problems, seen and reads are written by the reader only and looked at here after it has
    // ended, so they need no lock; stop is atomic because both threads use it at once.
    QThread *reader = QThread::create([&] {
        // As a tool reads: from the last number it saw, each read consistent in itself.
        while (!stop.load() && seen < quint64(kLines)) {
            quint64 oldest = 0, latest = 0;
            bool truncated = false;
            const QList<ConsoleLine> lines = m_console->ReadConsoleLines(seen, 50, oldest, latest, truncated);
            ++reads;
            // An empty read is fine only while the reader is up to date: if latest is above seen,
            // a kept line was withheld.
            if (lines.isEmpty()) {
                // Nothing is cleared here, so the newest line is always kept.
                if (truncated || latest > seen)
                    problems << QStringLiteral("nothing read after %1 though %2..%3 are kept").arg(seen).arg(oldest).arg(latest);
                QThread::yieldCurrentThread();
                continue;
            }
            // The lines must be newer than seen and lie between the oldest and latest returned by
            // the same call; otherwise the list and the two numbers were taken at different
            // moments.
            if (lines.first().seq <= seen || lines.first().seq < oldest || lines.last().seq > latest)
                problems << QStringLiteral("read after %1 gave %2..%3 with %4..%5 kept")
                                .arg(seen).arg(lines.first().seq).arg(lines.last().seq).arg(oldest).arg(latest);
            // A reader that fell behind the history's 1000 lines goes on from the oldest kept.
            if (lines.first().seq != qMax(seen + 1, oldest))
                problems << QStringLiteral("read after %1 began at %2 with %3 the oldest")
                                .arg(seen).arg(lines.first().seq).arg(oldest);
            // Line n was sent as number n, so a text that does not fit its number, or a gap
            // between two numbers, shows an inconsistent read.
            for (int i = 0; i < lines.size(); ++i) {
                const ConsoleLine &line = lines.at(i);
                if ((i > 0 && line.seq != lines.at(i - 1).seq + 1)
                    || line.text != QStringLiteral("line %1").arg(line.seq))
                    problems << QStringLiteral("line %1 reads \"%2\"").arg(line.seq).arg(line.text);
            }
            // truncated has to be set exactly when newer lines were left out: 50 lines ending at
            // 150 with latest at 400 is truncated, ending at 400 is not.
            if (truncated != (lines.last().seq < latest))
                problems << QStringLiteral("truncated %1 with %2 of %3").arg(truncated).arg(lines.last().seq).arg(latest);
            seen = lines.last().seq;
            // Stops after some problems, as one fault could repeat with each read; the main thread
            // still finds the list filled.
            if (problems.size() > 10)
                return;
        }
    });
    reader->start();
    for (int n = 1; n <= kLines; ++n) {
        m_console->OnConsoleValues(ChannelBatch({QStringLiteral("line %1").arg(n)}));
        if (n % 100 == 0)
            QCoreApplication::processEvents();
    }
    // The results are checked after the thread is gone. A failing QVERIFY returns at once, and
    // before this point that would leave the reader using a console that cleanup deletes.
    const bool done = reader->wait(30000);
    // After a timeout stop ends the loop and the second wait lets the thread finish; deleting a
    // running QThread would abort the program.
    stop = true;
    reader->wait();
    delete reader;
    QVERIFY(done);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(seen, quint64(kLines));
    QVERIFY(reads > 0);
}

void tst_ConsoleView::linesAreLabelledColouredAndPlain()
{
    m_console->AppendConsoleLine(QStringLiteral("<b>not bold</b> <img src=\"x.png\">"), CONSOLE_RECEIVED);
    m_console->AppendConsoleLine(QStringLiteral("ping"), CONSOLE_SENT);
    m_console->AppendConsoleLine(QStringLiteral("read-var a"), CONSOLE_COMMAND);
    m_console->AppendConsoleLine(QStringLiteral("a = 1"), CONSOLE_ANSWER);
    m_console->AppendConsoleLine(QStringLiteral("bad"), CONSOLE_ERROR);
    // An empty text gives a bare empty line without a label, even with a kind.
    m_console->AppendConsoleLine(QString(), CONSOLE_ANSWER);
    QCOMPARE(ViewLines(), (QStringList{QStringLiteral("[接收] <b>not bold</b> <img src=\"x.png\">"),
                                       QStringLiteral("[发送] ping"), QStringLiteral("[命令] read-var a"),
                                       QStringLiteral("[应答] a = 1"), QStringLiteral("[错误] bad"), QString()}));
    const QList<QColor> colours = {QColor(Qt::black), QColor(Qt::red), QColor(Qt::blue), QColor(QStringLiteral("darkgreen")),
                                   QColor(Qt::red)};
    // Each block's first fragment is compared, which is the one with the label. There are five
    // colours for six lines, as the empty one has no fragment to look at.
    QTextBlock block = View()->document()->firstBlock();
    for (const QColor &colour : colours) {
        QCOMPARE(block.begin().fragment().charFormat().foreground().color(), colour);
        block = block.next();
    }

    m_console->findChild<QCheckBox *>(QStringLiteral("checkTStamp"))->setChecked(true);
    m_console->AppendConsoleLine(QStringLiteral("tick"), CONSOLE_RECEIVED);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[接收\\] tick$"))
                 .match(ViewLines().last()).hasMatch(),
             qPrintable(ViewLines().last()));
}

void tst_ConsoleView::outputAndInputMenus()
{
    m_console->OnConsoleValues(ChannelBatch({QStringLiteral("kept")}));
    QVERIFY(m_console->IsAutoScroll());
    m_prompter->AnswerMenu(QStringLiteral("自动滚动"));
    m_console->ShowOutputMenu(QPoint());
    QCOMPARE(m_prompter->asked.last().choices,
             (QStringList{QStringLiteral("自动滚动"), QStringLiteral("清除"), QStringLiteral("导出内容")}));
    QVERIFY(!m_console->IsAutoScroll());

    // "清除" empties the view only.
    m_prompter->AnswerMenu(QStringLiteral("清除"));
    m_console->ShowOutputMenu(QPoint());
    QVERIFY(View()->toPlainText().isEmpty());
    quint64 oldest = 0, latest = 0;
    bool truncated = false;
    QCOMPARE(m_console->ReadConsoleLines(0, 10, oldest, latest, truncated).size(), 1);

    auto *input = m_console->findChild<MyTextEdit *>(QStringLiteral("editSend"));
    input->setPlainText(QStringLiteral("read-var"));
    m_prompter->AnswerMenu(QStringLiteral("清空输入"));
    m_console->ShowInputMenu(QPoint());
    QVERIFY(input->toPlainText().isEmpty());
    QCOMPARE(m_prompter->unscripted, 0);
}

void tst_ConsoleView::exportWritesTheView()
{
    m_console->AppendConsoleLine(QStringLiteral("温度 = 25"), CONSOLE_ANSWER);
    m_console->AppendConsoleLine(QStringLiteral("done"), CONSOLE_ANSWER);
    const QString path = m_dir->filePath(QStringLiteral("export.txt"));
    {
        // The block closes the old file before the export opens it. Its text is longer than the
        // new one, so a tail would remain if the file were not emptied first.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older and longer export that is replaced");
    }
    m_prompter->AnswerFile(path);
    m_console->ExportOutput();
    // The export has the view's plain text with labels, in the system's local encoding, with LF
    // between lines and none at the end; the sync file uses CR LF.
    QCOMPARE(ReadAll(path), QStringLiteral("[应答] 温度 = 25\n[应答] done").toLocal8Bit());
    QCOMPARE(m_prompter->Messages().last(), QStringLiteral("导出文件成功: ") + path);

    const QString missing = m_dir->filePath(QStringLiteral("missing/export.txt"));
    m_prompter->AnswerFile(missing);
    m_console->ExportOutput();
    // The reason is said.
    QVERIFY2(m_prompter->Messages().last().startsWith(QStringLiteral("导出文件失败: "))
                 && m_prompter->Messages().last().contains(missing),
             qPrintable(m_prompter->Messages().last()));
    // Cancelled: nothing asked beyond the chooser.
    const int asked = m_prompter->asked.size();
    m_prompter->AnswerCancel();
    m_console->ExportOutput();
    // Only the chooser itself is counted: a cancelled export shows neither success nor failure.
    QCOMPARE(m_prompter->asked.size(), asked + 1);
}

void tst_ConsoleView::settingsRoundTrip()
{
    auto *input = m_console->findChild<MyTextEdit *>(QStringLiteral("editSend"));
    QVERIFY(input->placeholderText().startsWith(QStringLiteral("本地命令: read-var")));
    ConsoleParam param;
    param.sendMode = 1;
    param.encode = QStringLiteral("UTF8");
    param.checkTStamp = true;
    // The path is stored although sync2File is off; nothing is opened and nothing is asked for it.
    param.syncFilePath = QStringLiteral("/nowhere/console.log");
    m_console->SetConsoleParam(param);
    QCOMPARE(m_console->SendMode(), 1);
    QCOMPARE(input->placeholderText(), QStringLiteral("Enter发送命令. ↑↓历史命令"));
    ConsoleParam back;
    m_console->GetConsoleParam(back);
    QCOMPARE(back.sendMode, 1);
    QCOMPARE(back.encode, QStringLiteral("UTF8"));
    QVERIFY(back.checkTStamp);
    QVERIFY(!back.sync2File);
    QCOMPARE(back.syncFilePath, param.syncFilePath);
    QVERIFY(!m_console->IsSyncing());

    // A send mode without an entry keeps the current one.
    param.sendMode = 7;
    m_console->SetConsoleParam(param);
    QCOMPARE(m_console->SendMode(), 1);
    param.sendMode = 0;
    m_console->SetConsoleParam(param);
    QVERIFY(input->placeholderText().startsWith(QStringLiteral("本地命令: read-var")));
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_ConsoleView::encodingIsShownInItsOwnSpelling()
{
    auto *combo = m_console->findChild<QComboBox *>(QStringLiteral("comboEncode"));
    ConsoleParam param;
    ConsoleParam back;
    param.encode = QStringLiteral("Utf-8");
    m_console->SetConsoleParam(param);
    QCOMPARE(combo->currentText(), QStringLiteral("UTF8"));
    m_console->GetConsoleParam(back);
    QCOMPARE(back.encode, QStringLiteral("UTF8"));

    // An encoding the console does not know is the default, said so in the log, not the
    // encoding the console had before.
    param.encode = QStringLiteral("Big5");
    // Has to stand before the call that logs; the test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "FrmCmd: unknown encoding \"Big5\", GBK used");
    m_console->SetConsoleParam(param);
    QCOMPARE(combo->currentText(), QStringLiteral("GBK"));
    m_console->GetConsoleParam(back);
    QCOMPARE(back.encode, QStringLiteral("GBK"));
    // The box could show GBK while the decoder still used UTF8, so GBK bytes are sent through as
    // well.
    m_console->OnConsoleValues(ChannelBatch({FuncTool::UTF82GBK(QStringLiteral("电流"))}));
    quint64 oldest = 0, latest = 0;
    bool truncated = false;
    QCOMPARE(m_console->ReadConsoleLines(0, 10, oldest, latest, truncated).value(0).text, QStringLiteral("电流"));
}

void tst_ConsoleView::projectSyncInItsFolderStarts()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("proj/logs")));
    // projPath names the project file, so the project's folder is proj; a log in a folder below it
    // counts as inside.
    m_window->projPath = m_dir->filePath(QStringLiteral("proj/motor.orvane"));
    const QString log = m_dir->filePath(QStringLiteral("proj/logs/console.log"));
    m_console->SetConsoleParam(SyncParam(log));
    QVERIFY(m_prompter->asked.isEmpty());
    QVERIFY(m_console->IsSyncing());
    QVERIFY(SyncBox()->isChecked());
    m_console->AppendConsoleLine(QStringLiteral("hello"), CONSOLE_ANSWER);
    // Error lines are shown but not written to the file; the answer and the command around this
    // one are.
    m_console->AppendConsoleLine(QStringLiteral("not this"), CONSOLE_ERROR);
    m_console->AppendConsoleLine(QStringLiteral("bye"), CONSOLE_COMMAND);
    // The writer works in a thread of its own, so it is closed before the file is read.
    m_console->SyncWriter()->Close();
    QCOMPARE(ReadAll(log), QStringLiteral("[应答] hello\r\n[命令] bye\r\n").toLocal8Bit());

    // A name that climbs out of the folder is not in it.
    m_console->SetConsoleParam(SyncParam(m_dir->filePath(QStringLiteral("proj/../outside.log"))));
    // The path begins with the project's folder but leads out of it, so comparing the beginning of
    // the text is not enough. No answer is scripted here, and the sync stays off.
    QCOMPARE(m_prompter->asked.size(), 1);
    QVERIFY(!m_console->IsSyncing());
}

void tst_ConsoleView::projectSyncElsewhereAsksFirst()
{
    m_window->projPath = m_dir->filePath(QStringLiteral("proj/motor.orvane"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("proj")));
    const QString log = m_dir->filePath(QStringLiteral("elsewhere.log"));

    // Refused: shown, but off, and nothing written.
    m_prompter->AnswerButton(QMessageBox::No);
    m_console->SetConsoleParam(SyncParam(log));
    QCOMPARE(m_prompter->asked.size(), 1);
    QVERIFY(m_prompter->asked.first().text.contains(log));
    QVERIFY(!m_console->IsSyncing());
    QVERIFY(!SyncBox()->isChecked());
    QCOMPARE(SyncPath()->text(), log);
    m_console->AppendConsoleLine(QStringLiteral("hello"), CONSOLE_ANSWER);
    QVERIFY(!QFile::exists(log));

    // Confirmed: it starts, and the same path is not asked about again in this run.
    m_prompter->AnswerButton(QMessageBox::Yes);
    // A refusal is not remembered: the same path brings a second question. Only the consent is
    // kept, as the unchanged count of 2 shows further down.
    m_console->SetConsoleParam(SyncParam(log));
    QVERIFY(m_console->IsSyncing());
    QVERIFY(SyncBox()->isChecked());
    // Default settings have the sync off and stop the running one, so the next call really starts
    // it anew.
    m_console->SetConsoleParam(ConsoleParam());
    QVERIFY(!m_console->IsSyncing());
    m_console->SetConsoleParam(SyncParam(log));
    QVERIFY(m_console->IsSyncing());
    QCOMPARE(m_prompter->asked.size(), 2);

    // Without a project nothing is in its folder.
    m_window->projPath.clear();
    // A new name is used because elsewhere.log is already confirmed. It lies in proj, but with
    // projPath empty that does not count.
    m_prompter->AnswerButton(QMessageBox::No);
    m_console->SetConsoleParam(SyncParam(m_dir->filePath(QStringLiteral("proj/other.log"))));
    QCOMPARE(m_prompter->asked.size(), 3);
    QVERIFY(!m_console->IsSyncing());
}

void tst_ConsoleView::userSyncStartsAndFollowsThePath()
{
    const QString first = m_dir->filePath(QStringLiteral("first.log"));
    const QString second = m_dir->filePath(QStringLiteral("second.log"));
    SyncPath()->setText(first);
    QVERIFY(!m_console->IsSyncing());
    // The path alone starts nothing; checking the box does, and no question comes because the path
    // was entered in the box and not brought by a project.
    SyncBox()->setChecked(true);
    QVERIFY(m_console->IsSyncing());
    QCOMPARE(m_console->SyncWriter()->Path(), first);
    m_console->AppendConsoleLine(QStringLiteral("one"), CONSOLE_ANSWER);

    // Each new text of the path box reopens under it.
    SyncPath()->setText(second);
    QCOMPARE(m_console->SyncWriter()->Path(), second);
    m_console->AppendConsoleLine(QStringLiteral("two"), CONSOLE_ANSWER);

    // The chooser's path, with "/" separators.
    const QString third = m_dir->filePath(QStringLiteral("third.log"));
    // The chooser answers with backslashes; box and writer must both have the path with "/".
    m_prompter->AnswerFile(QString(third).replace(QLatin1Char('/'), QLatin1Char('\\')));
    m_console->on_btnBrowse_clicked();
    QCOMPARE(SyncPath()->text(), third);
    QCOMPARE(m_console->SyncWriter()->Path(), third);
    SyncBox()->setChecked(false);
    QVERIFY(!m_console->IsSyncing());
    // Once the box is off the writer's thread has ended, so the files are complete and can be read
    // without waiting.
    QVERIFY(!m_console->SyncWriter()->IsThreadRunning());
    QVERIFY(ReadAll(first).endsWith("one\r\n"));
    QVERIFY(ReadAll(second).endsWith("two\r\n"));

    // A project's settings with a path the user chose in this run start without asking.
    m_console->SetConsoleParam(SyncParam(second));
    QVERIFY(m_console->IsSyncing());
    QCOMPARE(m_prompter->unscripted, 0);
    QVERIFY(!m_prompter->asked.isEmpty() && m_prompter->asked.last().kind == FakePrompter::FileKind);
}

void tst_ConsoleView::syncProblemsAreShown()
{
    // A file that cannot be opened: a warning box; the console goes on.
    SyncPath()->setText(m_dir->filePath(QStringLiteral("missing/console.log")));
    SyncBox()->setChecked(true);
    QTRY_COMPARE(m_prompter->Messages().size(), 1);
    QVERIFY(m_prompter->Messages().first().startsWith(QStringLiteral("无法打开同步输出文件: ")));
    // A write problem of the writer arrives as an error line.
    emit m_console->SyncWriter()->writeError(QStringLiteral("disk full"));
    QCOMPARE(ViewLines().last(), QStringLiteral("[错误] disk full"));
}

void tst_ConsoleView::englishTexts()
{
    // Load(1) selects English and Load(0) Chinese. The translator serves the whole program, so the
    // last step sets it back.
    CaptureTranslator::Load(1);
    auto *send = m_console->findChild<QPushButton *>(QStringLiteral("btnSend"));
    // The button gets its new text when the language event is handled, hence the wait.
    QTRY_COMPARE(send->text(), QStringLiteral("Send"));
    QVERIFY(m_console->findChild<MyTextEdit *>(QStringLiteral("editSend"))->placeholderText().startsWith(
        QStringLiteral("Local commands: read-var")));
    bool error = false;
    QCOMPARE(runLocalCommand(QStringLiteral("peek"), error), QStringLiteral("Error: unknown command: peek"));
    m_console->AppendConsoleLine(QStringLiteral("x = 1"), CONSOLE_ANSWER);
    QCOMPARE(ViewLines().last(), QStringLiteral("[Answer] x = 1"));
    CaptureTranslator::Load(0);
    QTRY_COMPARE(send->text(), QStringLiteral("发送"));
}

QTEST_MAIN(tst_ConsoleView)
#include "tst_consoleview.moc"
