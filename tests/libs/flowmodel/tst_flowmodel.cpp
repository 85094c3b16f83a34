/*
 * Checks how tickets are kept as XML files: writing and reading back, odd or broken input, folder
 * listing, the path made from a name, and the key:value text of an action object. The tests call
 * static functions of CFlowModel and share no state; those that touch the disk make their own
 * temporary folder. SampleTicket supplies a filled record, WriteText feeds the reader raw bytes
 * that need not come from the writer, and CompareSteps checks one step field by field. Slots
 * ending in _data fill the rows for the slot of the same name. An expected warning has to be
 * announced before the call that logs it.
 */
#include "cflowmodel.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class TstFlowModel : public QObject
{
    Q_OBJECT

private:
    // Returns the path so that the call can stand inside another one, and a null string if the
    // file cannot be opened. The file is closed when f goes out of scope, so the bytes are on disk
    // before the caller reads them. Empty data still creates a file of zero bytes.
    static QString WriteText(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(data);
        return path;
    }

    // The texts hold what an XML attribute has to escape or encode: both kinds of quotes, an
    // ampersand, angle brackets, a line break and Chinese characters. The steps are numbered 3 and
    // then 1, so a reader or writer that sorts or renumbers them is caught.
    static SeqTicket SampleTicket()
    {
        SeqTicket t;
        t.name = QStringLiteral("电机启动");
        t.appName = QStringLiteral("orvane");
        t.desc = QStringLiteral("quotes \" & <tags> 'apostrophe'\nsecond line");
        t.createTime = QStringLiteral("2024-01-02 03:04:05");
        t.modifyTime = QStringLiteral("2024-02-03 04:05:06");
        SeqStep a;
        a.no = 3;
        a.desc = QStringLiteral("写转速");
        a.actCondition = QStringLiteral("speed>=3.5");
        a.actType = QStringLiteral("写值");
        a.actObj = QStringLiteral("speed=100;dir=1");
        a.timeOut = 7;
        // Differs from the default of 1, so a delay that gets lost on the way through the file
        // shows up.
        a.timeDelay = 0;
        SeqStep b;   // record defaults ("null" texts, delay 1)
        b.no = 1;
        // Filled so that roundTrip can show the field stays out of the file and comes back empty.
        b.ticketName = QStringLiteral("never stored");
        t.steps << a << b;
        return t;
    }

    // ticketName is compared with an empty string and not with want, because it is not stored. A
    // failed QCOMPARE leaves only this helper: the test is marked as failed, but the caller goes
    // on with its next line.
    static void CompareSteps(const SeqStep& got, const SeqStep& want)
    {
        QCOMPARE(got.ticketName, QString());
        QCOMPARE(got.no, want.no);
        QCOMPARE(got.desc, want.desc);
        QCOMPARE(got.actCondition, want.actCondition);
        QCOMPARE(got.actType, want.actType);
        QCOMPARE(got.actObj, want.actObj);
        QCOMPARE(got.timeOut, want.timeOut);
        QCOMPARE(got.timeDelay, want.timeDelay);
    }

private slots:
    void defaults()
    {
        const SeqTicket t;
        QVERIFY(t.name.isEmpty() && t.appName.isEmpty() && t.desc.isEmpty() && t.modifyTime.isEmpty());
        QVERIFY(t.steps.isEmpty());
        const QDateTime created = QDateTime::fromString(t.createTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(created.isValid());
        // The constructor stamps the current time, to the second. Five seconds leave room for a
        // slow start between that stamp and this check.
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 5);

        // These defaults belong to a step built in code. A step read from a file that lacks the
        // attributes gets empty texts and zeros instead, as readOddShapes_data expects, so its
        // delay is 0 and not 1.
        const SeqStep s;
        QCOMPARE(s.no, 0);
        QCOMPARE(s.desc, QStringLiteral("null"));
        QCOMPARE(s.actCondition, QStringLiteral("null"));
        QCOMPARE(s.actType, QStringLiteral("null"));
        QCOMPARE(s.actObj, QStringLiteral("null"));
        QCOMPARE(s.timeOut, 0);
        QCOMPARE(s.timeDelay, 1);
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.ticket"));
        const SeqTicket in = SampleTicket();
        QVERIFY(CFlowModel::WriteTicketFile(&in, path));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        // startsWith also rules out a byte order mark or blank ahead of the declaration.
        QVERIFY(raw.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
        QVERIFY(raw.contains(QStringLiteral("电机启动").toUtf8()));   // stored as UTF-8
        QVERIFY(raw.contains("\n    <step "));                        // indented by 4
        QVERIFY(!raw.contains("ticketName"));

        SeqTicket out;
        out.steps.append(SeqStep());   // reading replaces what was there
        QVERIFY(CFlowModel::ReadTicketFile(&out, path));
        QCOMPARE(out.name, in.name);
        QCOMPARE(out.appName, in.appName);
        QCOMPARE(out.desc, in.desc);
        QCOMPARE(out.createTime, in.createTime);
        QCOMPARE(out.modifyTime, in.modifyTime);
        QCOMPARE(out.steps.size(), 2);
        CompareSteps(out.steps.at(0), in.steps.at(0));   // order kept, "no" not renumbered
        CompareSteps(out.steps.at(1), in.steps.at(1));
    }

    void emptyTicketWritesBareRoot()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("e.ticket"));
        // Only the name is set here; createTime comes from the constructor and the other three
        // texts stay empty.
        SeqTicket t;
        t.name = QStringLiteral("e");
        QVERIFY(CFlowModel::WriteTicketFile(&t, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QStringLiteral("ticket"));
        QCOMPARE(root.attributes().count(), 5);
        // With the count fixed at five, finding these five names also rules out any other
        // attribute. Empty texts must be written too, not left out.
        for (const char* attr : {"name", "desc", "appName", "createTime", "modifyTime"})
            QVERIFY2(root.hasAttribute(QLatin1String(attr)), attr);
        QVERIFY(root.firstChild().isNull());
    }

    // The columns ending in 0 describe the first step. Where the steps column is 0 they are only
    // filler, since the test returns before it looks at them.
    void readOddShapes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("desc0");
        QTest::addColumn<QString>("cond0");
        QTest::addColumn<int>("no0");
        QTest::addColumn<int>("timeOut0");
        QTest::addColumn<int>("delay0");

        // Elements count whatever their tag, while the text and the comment between them do not: x
        // and y make two steps. The first has no actCondition, which reads as empty.
        QTest::newRow("other tags count as ticket and steps")
            << QByteArray("<job name=\"j\"><x no=\"4\" desc=\"d\" timeDelay=\"2\"/>text<!-- c --><y/></job>")
            << "j" << 2 << "d" << "" << 4 << 0 << 2;
        QTest::newRow("missing attributes read as empty and zero")
            << QByteArray("<ticket><step/></ticket>") << "" << 1 << "" << "" << 0 << 0 << 0;
        QTest::newRow("null texts stay null")
            << QByteArray("<ticket name=\"n\"><step desc=\"null\" actCondition=\"null\"/></ticket>")
            << "n" << 1 << "null" << "null" << 0 << 0 << 0;
        // The whole text must be a decimal number or the result is 0: "0x10" does not become 16
        // and "1.5" does not become 1.
        QTest::newRow("non-numeric integers read as zero")
            << QByteArray("<ticket><step no=\"x1\" timeOut=\"0x10\" timeDelay=\"1.5\"/></ticket>")
            << "" << 1 << "" << "" << 0 << 0 << 0;
        QTest::newRow("blanks around integers")
            << QByteArray("<ticket><step no=\" 2 \" timeOut=\"-3\" timeDelay=\" 5\"/></ticket>")
            << "" << 1 << "" << "" << 2 << -3 << 5;
        // Only direct children of the root are steps, so the inner one neither adds to the count
        // nor replaces the text "a".
        QTest::newRow("nested elements are not steps")
            << QByteArray("<ticket><step desc=\"a\"><step desc=\"inner\"/></step></ticket>")
            << "" << 1 << "a" << "" << 0 << 0 << 0;
        QTest::newRow("no children")
            << QByteArray("<ticket name=\"only\" extra=\"ignored\"/>") << "only" << 0 << "" << "" << 0 << 0 << 0;
    }

    void readOddShapes()
    {
        QFETCH(QByteArray, xml);
        QTemporaryDir dir;
        const QString path = WriteText(dir.filePath(QStringLiteral("o.ticket")), xml);
        SeqTicket t;
        QVERIFY(CFlowModel::ReadTicketFile(&t, path));
        QTEST(t.name, "name");
        QTEST(int(t.steps.size()), "steps");
        if (t.steps.isEmpty())
            return;
        const SeqStep& s = t.steps.first();
        QTEST(s.desc, "desc0");
        QTEST(s.actCondition, "cond0");
        QTEST(s.no, "no0");
        QTEST(s.timeOut, "timeOut0");
        QTEST(s.timeDelay, "delay0");
        // No row sets actType or ticketName on its first step, so both must be empty here, not the
        // "null" of a new record.
        QCOMPARE(s.actType, QString());
        QCOMPARE(s.ticketName, QString());
    }

    void readFailuresEmptyTheRecord_data()
    {
        QTest::addColumn<QByteArray>("xml");   // empty: no file at all
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing file") << QByteArray() << "文件不存在: .*missing\\.ticket";
        QTest::newRow("bad xml") << QByteArray("<ticket><step></ticket>") << "解析xml文件失败, err=.* line=1 column=\\d+";
        QTest::newRow("empty file") << QByteArray("") << "解析xml文件失败.*";
        // Hostile files are refused before a document is built from them.
        QTest::newRow("nested 50000 deep")
            << QByteArray("<ticket>" + QByteArray("<a>").repeated(50000) + QByteArray("</a>").repeated(50000) + "</ticket>")
            << "解析xml文件失败, err=elements nested deeper than 32 line=1 column=\\d+";
        // The root counts as level one, so with the limit of 32 this makes 33 nested elements. The
        // expected messages spell out 32 and the byte limit as text and must be changed together
        // with the constants.
        QTest::newRow("one level too deep")
            << QByteArray(QByteArray("<a>").repeated(CFlowModel::kMaxTicketDepth + 1)
                          + QByteArray("</a>").repeated(CFlowModel::kMaxTicketDepth + 1))
            << "解析xml文件失败, err=elements nested deeper than 32 .*";
        // The attribute value alone is as long as the limit, and the 17 characters of markup
        // around it take the file past it.
        QTest::newRow("over the size limit")
            << QByteArray("<ticket name=\"" + QByteArray(int(CFlowModel::kMaxTicketFileBytes), 'x') + "\"/>")
            << "超过可读取的 16777216 字节.*bad\\.ticket";
    }

    // The deepest nesting still taken is read as usual.
    void deepestNestingIsRead()
    {
        QTemporaryDir dir;
        // The ticket and step elements use up two levels. With a limit of 32 that leaves 30 for x,
        // so the innermost one sits exactly at the limit.
        const int inner = CFlowModel::kMaxTicketDepth - 2;
        const QByteArray xml = "<ticket name=\"deep\"><step desc=\"s1\">" + QByteArray("<x>").repeated(inner)
                               + QByteArray("</x>").repeated(inner) + "</step></ticket>";
        SeqTicket t;
        QVERIFY(CFlowModel::ReadTicketFile(&t, WriteText(dir.filePath(QStringLiteral("deep.ticket")), xml)));
        QCOMPARE(t.name, QStringLiteral("deep"));
        QCOMPARE(t.steps.size(), 1);
        QCOMPARE(t.steps.first().desc, QStringLiteral("s1"));
    }

    void readFailuresEmptyTheRecord()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("missing.ticket"));
        // The row's tag decides, not its data: the rows for a missing and for an empty file both
        // carry zero bytes, but only the second gets a file.
        if (QByteArray(QTest::currentDataTag()) != "missing file")
            path = WriteText(dir.filePath(QStringLiteral("bad.ticket")), xml);

        // Starts out filled, so that empty fields afterwards prove the reader cleared them. Even
        // createTime must end up empty, unlike in a newly built record, where it holds the current
        // time.
        SeqTicket t = SampleTicket();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!CFlowModel::ReadTicketFile(&t, path));
        QVERIFY(t.name.isEmpty() && t.appName.isEmpty() && t.desc.isEmpty());
        QVERIFY(t.createTime.isEmpty() && t.modifyTime.isEmpty());
        QVERIFY(t.steps.isEmpty());
    }

    // A null record makes both calls return false, and the write must give up before it creates a
    // file.
    void nullRecord()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.ticket"));
        QVERIFY(!CFlowModel::ReadTicketFile(nullptr, path));
        QVERIFY(!CFlowModel::WriteTicketFile(nullptr, path));
        QVERIFY(!QFile::exists(path));
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        const SeqTicket t = SampleTicket();
        // The parent folders do not exist, and the writer has to fail rather than create them.
        const QString path = dir.filePath(QStringLiteral("no/such/folder/t.ticket"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("写入文件失败: .*t\\.ticket.*")));
        QVERIFY(!CFlowModel::WriteTicketFile(&t, path));
    }

    // A disk that fills up half-way must neither report success nor leave a cut ticket
    // where the complete one was.
    void writeThatCannotCompleteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.ticket"));
        SeqTicket small;
        small.name = QStringLiteral("small");
        QVERIFY(CFlowModel::WriteTicketFile(&small, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        // Gives 2002 steps. They pass the limit of 65536 bytes set below as soon as a step takes
        // 33 bytes, and the attributes of one step need far more.
        SeqTicket big = SampleTicket();
        for (int i = 0; i < 2000; ++i)
            big.steps.append(SampleTicket().steps.first());

        // The limit on file size plays the part of the full disk: a write beyond it fails for this
        // process. Only the soft limit is lowered, so it can be raised again without special
        // rights.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        // Must come before the limit is set. Going over the limit raises SIGXFSZ, which by default
        // ends the process; when it is ignored, the write returns an error instead.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("写入文件失败: .*big\\.ticket.*")));
        // The result is kept and checked later, because a failing QVERIFY here would return with
        // the limit still in force for the tests that follow.
        const bool ok = CFlowModel::WriteTicketFile(&big, path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!ok);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // A temporary file left beside the old ticket would show up in this list, unless it were
        // hidden.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.ticket")});
    }

    void ticketList()
    {
        QTemporaryDir dir;
        const QDir d(dir.path());
        // Six of these eleven files are to be listed. Left out are the upper-case suffix,
        // note.txt, the bare "ticket", the hidden file and the name with two dots in a row; the
        // folder made below does not count either.
        for (const char* name : {"b.ticket", "A.ticket", "c.TICKET", "a.b.ticket", "note.txt", "ticket",
                                 ".hidden.ticket", "x..y.ticket", "Zed.ticket", "中文.ticket", "sp ace.ticket"})
            QVERIFY(!WriteText(d.filePath(QString::fromUtf8(name)), "<ticket/>").isEmpty());
        QVERIFY(d.mkdir(QStringLiteral("folder.ticket")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("x\\.\\.y\\.ticket")));
        const QStringList names = CFlowModel::GetTicketList(dir.path() + QLatin1Char('/'));
        // The order ignores case and fits a comparison of whole file names: "a.b.ticket" comes
        // before "A.ticket" because b sorts before t. By the shortened names alone, "A" would come
        // first.
        QCOMPARE(names, (QStringList{"a.b", "A", "b", "sp ace", "Zed", "中文"}));

        // Each listed name leads back to exactly the file it came from.
        for (const QString& n : names)
            QVERIFY2(QFileInfo(CFlowModel::TicketFilePath(dir.path() + QLatin1Char('/'), n)).isFile(), qPrintable(n));

        QVERIFY(CFlowModel::GetTicketList(d.filePath(QStringLiteral("missing/"))).isEmpty());
        // QDir takes an empty path as the current directory; here it has to give an empty list.
        QVERIFY(CFlowModel::GetTicketList(QString()).isEmpty());
        QTemporaryDir empty;
        QVERIFY(CFlowModel::GetTicketList(empty.path()).isEmpty());
    }

    // An empty path means the name was refused. Nothing is looked up on disk, so the folder /t/
    // need not exist.
    void ticketPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "motor" << "/t/motor.ticket";
        QTest::newRow("dots inside") << "a.b" << "/t/a.b.ticket";
        QTest::newRow("chinese") << "流程1" << "/t/流程1.ticket";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("slash") << "../x" << "";
        QTest::newRow("absolute") << "/etc/passwd" << "";
        QTest::newRow("backslash") << "..\\x" << "";
        QTest::newRow("dot dot") << ".." << "";
        // The name has only one dot at its end, but with the suffix added it becomes "a..ticket",
        // which holds two in a row.
        QTest::newRow("trailing dot gives ..ticket") << "a." << "";
        // The length of 3 is needed to keep the zero character; without it the text would end
        // after "a".
        QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << "";
    }

    void ticketPath()
    {
        QFETCH(QString, name);
        QTEST(CFlowModel::TicketFilePath(QStringLiteral("/t/"), name), "path");
    }

    void packAndSplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pairs");   // key, value, key, value...
        // A part counts only if it splits into exactly two non-empty pieces. Here "b:2:3" has
        // three and "c:" has one, so just a=1 is left. By the same rule "a::b" below is a valid
        // pair.
        QTest::newRow("odd parts") << ",a:1,,b:2:3,c:" << QStringList{"a", "1"};
        QTest::newRow("double colon") << "a::b" << QStringList{"a", "b"};
        QTest::newRow("later key wins") << "k:1,k:2" << QStringList{"k", "2"};
        QTest::newRow("lone parts") << "a:,:b" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }

    // Builds the expected map from the flat list, two entries at a time; an empty list gives an
    // empty map.
    void packAndSplit()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pairs);
        QMap<QString, QString> want;
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            want.insert(pairs.at(i), pairs.at(i + 1));
        QCOMPARE(CFlowModel::SplitActObj(text), want);
    }

    // The keys go in as b, a and come out as a, b, since QMap keeps them sorted. The packed text
    // therefore does not depend on the order of insertion.
    void pack()
    {
        QMap<QString, QString> m;
        m.insert(QStringLiteral("b"), QStringLiteral("2"));
        m.insert(QStringLiteral("a"), QStringLiteral("1"));
        QCOMPARE(CFlowModel::PackActObj(m), QStringLiteral("a:1,b:2"));
        QCOMPARE(CFlowModel::PackActObj({}), QString());
        QCOMPARE(CFlowModel::SplitActObj(CFlowModel::PackActObj(m)), m);
    }
};

// Sets up an application object without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TstFlowModel)
#include "tst_flowmodel.moc"
