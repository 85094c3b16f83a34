// Reading a project file's XML: a file in the writer's form is read in one pass of the
// program's own, and for every text, written or damaged, the result and the error are those
// of the stream reader.
#include "cprojectparser.h"
#include "cprojectscanner.h"
#include "cprojectwriter.h"
#include "formtype.h"

#include <QTest>

namespace {

// An element tree as text, every name, value and text quoted, so that two trees compare
// whole.
QByteArray Dump(const ProjectElement &element, int depth = 0)
{
    // Tags and attribute names go in as they are; values and text are percent-encoded, so a space
    // or line end inside them can't pass for the dump's own layout. A null and an empty value dump
    // alike.
    QByteArray out = QByteArray(depth * 2, ' ') + "<" + element.tag.toUtf8() + ">";
    // Attributes keep their stored order, so two trees that differ only in that order count as
    // different.
    for (const auto &attribute : element.attributes)
        out += " " + attribute.first.toUtf8() + "=" + attribute.second.toUtf8().toPercentEncoding();
    if (!element.text.isEmpty())
        out += " text=" + element.text.toUtf8().toPercentEncoding();
    out += "\n";
    for (const ProjectElement &child : element.children)
        out += Dump(child, depth + 1);
    return out;
}

// What one parse gave, in a form that two parses can be compared by, field by field.
struct Outcome
{
    bool read = false;
    QString error;
    // Dumped after a failed read too, so whatever a failure leaves in the root element is part of
    // the comparison.
    QByteArray tree;
};

Outcome ParseBy(bool reader, const QByteArray &text, const CProjectParser::CancelCheck &cancelled = {})
{
    Outcome outcome;
    ProjectElement root;
    // A mark in the root before the parse: a failure that leaves the element alone then dumps
    // differently from one that clears it or fills it halfway.
    root.tag = QStringLiteral("untouched");
    outcome.read = reader ? CProjectParser::ParseWithReader(text, root, &outcome.error, cancelled)
                          : CProjectParser::Parse(text, root, &outcome.error, cancelled);
    outcome.tree = Dump(root);
    return outcome;
}

// Parse and the stream reader alone agree on the text: an empty text when they do, else what
// differs.
QByteArray Disagreement(const QByteArray &text)
{
    const Outcome parsed = ParseBy(false, text);
    const Outcome reference = ParseBy(true, text);
    if (parsed.read == reference.read && parsed.error == reference.error && parsed.tree == reference.tree)
        return QByteArray();
    // For the failure message only. The text is cut to 400 bytes and each tree to 600, so a
    // difference further on makes the test fail without being visible here.
    return "text: " + text.left(400).toPercentEncoding(" <>=\"/\n") + "\nread " + QByteArray::number(parsed.read)
           + " / " + QByteArray::number(reference.read) + "\nerror " + parsed.error.toUtf8() + " / "
           + reference.error.toUtf8() + "\ntree\n" + parsed.tree.left(600) + "\nreference tree\n"
           + reference.tree.left(600);
}

// A project with the characters a value must escape and those that need more than one byte,
// in the writer's form.
QByteArray WrittenProject()
{
    ProjectData project;
    project.appVersion = CProjectWriter::AppVersion();
    // The length is given by hand: two control bytes and the eight letters make 10. It has to
    // change together with the literal.
    project.geometry = QByteArray("\x01\x02geometry", 10);
    project.hasTabs = true;
    project.tabs.pages = {{QStringLiteral("标签页0"), QStringLiteral("AAEC"), QString(), true},
                          {QStringLiteral("a <&> \"b\" 'c'"), QString(), QString(), false}};
    ProjectForm value;
    value.type = FORM_VALUE;
    // Tab, line feed and carriage return would be normalized by an XML reader if they stood raw in
    // an attribute. The emoji takes four bytes in UTF-8 and a surrogate pair in a QString.
    value.title = QStringLiteral("数值 \t1\n2\r3 😀");
    value.page = 1;
    value.visible = true;
    RttVarRow row;
    row.name = QStringLiteral("g_speed");
    // In UTF-8, ü and U+0085 take two bytes, the Chinese characters and U+2028 three.
    row.desc = QStringLiteral("速度 ü \u0085 \u2028");
    row.formula = QStringLiteral("x>1 && x<2");
    value.rows << row;
    ProjectForm curve;
    curve.type = FORM_CURVE;
    curve.title = QStringLiteral("曲线0");
    curve.curves << CurveInfo{QStringLiteral("g_speed"), QString(), 1, QStringLiteral("#ff0000"), 0};
    project.forms << value << curve;
    return CProjectWriter::Write(project);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data is called first and fills the
// table for the test of the same name.
class TestProjectScanner : public QObject
{
    Q_OBJECT

private slots:
    void sameAsStreamReader_data();
    void sameAsStreamReader();
    void damagedTextsFailAlike();
    void cancelAskedAlike_data();
    void cancelAskedAlike();
};

void TestProjectScanner::sameAsStreamReader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("scanned"); // read without the stream reader

    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    auto root = [](const QByteArray &inner) { return QByteArray("<orvane a=\"1\">" + inner + "</orvane>"); };
    QTest::newRow("written") << WrittenProject() << true;
    QTest::newRow("no declaration") << root("<forms/>") << true;
    QTest::newRow("spaces in tags") << root("<forms \n\t x = \"1\"\r\n y=\"\" ></forms >") << true;
    // Tab and line ends written as references keep their value, unlike the raw ones in the rows
    // further down. 128512 lies above 65535, so it becomes two QString units.
    QTest::newRow("entities") << root("<v a=\"&lt;&gt;&amp;&quot;&apos;\" b=\"&#9;&#10;&#13;&#32;&#20320;&#128512;\"/>")
                              << true;
    QTest::newRow("quotes and >") << root("<v a=\"it's > 1\"/>") << true;
    QTest::newRow("multibyte") << root("<v a=\"ü中😀\u0085\"/>") << true;
    QTest::newRow("layout at its bound")
        << QByteArray("<orvane><layouts><param name=\"state\" value=\"" + QByteArray(CProjectParser::MAX_LAYOUT_LENGTH, 'A')
                      + "\"/></layouts></orvane>")
        << true;
    // MAX_DEPTH - 1 open elements with one more inside them nest to exactly MAX_DEPTH.
    QTest::newRow("at the depth bound") << QByteArray(QByteArray("<a>").repeated(CProjectParser::MAX_DEPTH - 1) + "<b/>"
                                                      + QByteArray("</a>").repeated(CProjectParser::MAX_DEPTH - 1))
                                        << true;

    // Left to the stream reader: the same outcome, read or refused.
    QTest::newRow("other declaration") << QByteArray("<?xml version=\"1.0\"?>" + root("")) << false;
    // The rest of this text has the usual declaration, so the three leading bytes are what sets it
    // apart.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" + declaration + root("")) << false;
    QTest::newRow("single quotes") << root("<v a='1'/>") << false;
    QTest::newRow("tab in value") << root("<v a=\"1\t2\"/>") << false;
    QTest::newRow("line end in value") << root("<v a=\"1\r\n2\"/>") << false;
    QTest::newRow("text") << root("<v>text</v>") << false;
    QTest::newRow("comment") << root("<!-- c --><v/>") << false;
    QTest::newRow("cdata") << root("<v><![CDATA[x]]></v>") << false;
    QTest::newRow("processing instruction") << root("<?pi x?>") << false;
    QTest::newRow("prefixed names") << root("<p:v p:a=\"1\" xmlns:p=\"u\"/>") << false;
    QTest::newRow("hexadecimal reference") << root("<v a=\"&#x41;\"/>") << false;
    // The three bytes are U+FFFE: well-formed UTF-8, but not a character XML allows.
    QTest::newRow("noncharacter") << root("<v a=\"\xef\xbf\xbe\"/>") << false;
    QTest::newRow("crossed tags") << root("<a><b></a></b>") << false;
    QTest::newRow("repeated attribute") << root("<v a=\"1\" a=\"2\"/>") << false;
    QTest::newRow("no space between attributes") << root("<v a=\"1\"b=\"2\"/>") << false;
    QTest::newRow("< in value") << root("<v a=\"<\"/>") << false;
    QTest::newRow("bare &") << root("<v a=\"a & b\"/>") << false;
    // XML itself defines five named entities, and this HTML one is not among them.
    QTest::newRow("unknown entity") << root("<v a=\"&nbsp;\"/>") << false;
    QTest::newRow("reference to 0") << root("<v a=\"&#0;\"/>") << false;
    // 55296 is 0xD800, the first surrogate, which is no character by itself.
    QTest::newRow("reference to a surrogate") << root("<v a=\"&#55296;\"/>") << false;
    QTest::newRow("control character") << root("<v a=\"\x01\"/>") << false;
    // A two-byte form of the slash, which UTF-8 allows only as the single byte 0x2F.
    QTest::newRow("overlong UTF-8") << root("<v a=\"\xc0\xaf\"/>") << false;
    QTest::newRow("UTF-8 surrogate") << root("<v a=\"\xed\xa0\x80\"/>") << false;
    // The first two bytes of a three-byte character, with the closing quote where the third
    // belongs.
    QTest::newRow("cut UTF-8") << root("<v a=\"\xe4\xb8\"/>") << false;
    QTest::newRow("two roots") << QByteArray(root("") + "<b/>") << false;
    QTest::newRow("trailing text") << QByteArray(root("") + "x") << false;
    QTest::newRow("cut short") << WrittenProject().left(300) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("only the declaration") << declaration << false;
    QTest::newRow("too deep") << QByteArray(QByteArray("<a>").repeated(CProjectParser::MAX_DEPTH + 1)
                                            + QByteArray("</a>").repeated(CProjectParser::MAX_DEPTH + 1))
                              << false;
    QTest::newRow("long value") << root("<v a=\"" + QByteArray(CProjectParser::MAX_TEXT_LENGTH + 1, 'x') + "\"/>")
                                << false;
    // One character more than the row at the bound above; together they pin the limit from both
    // sides.
    QTest::newRow("long layout")
        << QByteArray("<orvane><layouts><param name=\"state\" value=\""
                      + QByteArray(CProjectParser::MAX_LAYOUT_LENGTH + 1, 'A') + "\"/></layouts></orvane>")
        << false;
    // With the root element around them, the elements number MAX_ELEMENTS + 1.
    QTest::newRow("too many elements") << root(QByteArray("<v/>").repeated(CProjectParser::MAX_ELEMENTS)) << false;
}

void TestProjectScanner::sameAsStreamReader()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, scanned);
    const QByteArray disagreement = Disagreement(text);
    QVERIFY2(disagreement.isEmpty(), disagreement.constData());
    ProjectElement root;
    // Parse doesn't tell which way a text was read, so the scanner is asked directly. A row fails
    // in both directions: when the scanner gives up a text it should read, and when it reads one
    // it should leave.
    QCOMPARE(CProjectScanner::Scan(text, root, {}) == CProjectScanner::Read, scanned);
}

void TestProjectScanner::damagedTextsFailAlike()
{
    // Every byte of a written project dropped, doubled or replaced, and the text cut after it.
    const QByteArray written = WrittenProject();
    static const char kBytes[] = "<>&\"'/=;#! \t\nx:\x00\x80\xc3\xef";
    const QByteArray bytes(kBytes, int(sizeof kBytes) - 1); // the NUL byte in it, not the last one
    // Counts the texts the scanner reads itself. If it left them all to the stream reader,
    // agreement would prove nothing about it, hence the check after the loop.
    int scanned = 0;
    for (int at = 0; at < written.size(); ++at) {
        // For "abc" at position 1 these are "ac", "abbc" and "a". At position 0 the cut gives the
        // empty text.
        QList<QByteArray> damaged{written.left(at) + written.mid(at + 1), written.left(at + 1) + written.mid(at),
                                  written.left(at)};
        // 19 replacements, so 22 texts for each position. Where the byte already has that value,
        // the text stays whole.
        for (const char byte : bytes)
            damaged << written.left(at) + byte + written.mid(at + 1);
        for (const QByteArray &text : damaged) {
            const QByteArray disagreement = Disagreement(text);
            QVERIFY2(disagreement.isEmpty(), disagreement.constData());
            ProjectElement root;
            scanned += CProjectScanner::Scan(text, root, {}) == CProjectScanner::Read;
        }
    }
    // Harmless changes (another letter in a value, a space in a tag) are still read by the scanner.
    QVERIFY(scanned > written.size());
}

void TestProjectScanner::cancelAskedAlike_data()
{
    QTest::addColumn<int>("stopAt"); // the question answered yes, 0 for none
    // Counting starts at 1, so 0 matches no question and the parse runs to its end.
    for (const int stop : {0, 1, 2, 5})
        QTest::newRow(qPrintable(QStringLiteral("stop at %1").arg(stop))) << stop;
}

void TestProjectScanner::cancelAskedAlike()
{
    QFETCH(int, stopAt);
    // Several pieces of text, so that the question comes more than once.
    QByteArray rows;
    // The text must be long enough for a fifth question; otherwise the row that stops at 5 would
    // read to the end and fail.
    while (rows.size() < 5 * CProjectParser::PIECE_BYTES)
        rows += "<var name=\"g_speed\" desc=\"速度\"/>\n";
    const QByteArray text = "<orvane><forms><form type=\"7\" title=\"v\">\n" + rows + "</form></forms></orvane>";
    // Indexed by the bool of the loop below: 0 is Parse, 1 the stream reader alone.
    int asked[2] = {0, 0};
    Outcome outcome[2];
    for (const bool reader : {false, true}) {
        int &count = asked[reader];
        // Yes is the answer to one question only. A parser that went on asking afterwards would be
        // told no and would show up in the count.
        outcome[reader] = ParseBy(reader, text, [&count, stopAt] { return ++count == stopAt; });
    }
    QCOMPARE(asked[0], asked[1]);
    QCOMPARE(outcome[0].read, stopAt == 0);
    QCOMPARE(outcome[0].read, outcome[1].read);
    QCOMPARE(outcome[0].error, outcome[1].error);
    // Holds for stopped parses too: both must leave the same root behind.
    QCOMPARE(outcome[0].tree, outcome[1].tree);
}

QTEST_GUILESS_MAIN(TestProjectScanner)
#include "tst_projectscanner.moc"
