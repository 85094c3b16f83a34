/*
 * Checks the JSON description of the active project and device from its construction to its
 * digest. Contexts are built from an epoch, two optional ids and a label; the label is cleaned on
 * the way in, the validator must accept what was built, and the digest is taken over a context
 * that passes validation. Invalid cases start from a valid built object and change or remove a
 * field, so the expected error text also fixes the order of the checks. The tests share constants
 * but no state, and the data functions feed the test of the same name.
 */
#include "resourcecontext.h"
#include "jsonedits.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Ids are 32 lower-case hexadecimal digits without hyphens; validate_data() shows the upper-case
// and the hyphenated form being refused.
const QString kProject = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kDevice = QStringLiteral("fedcba9876543210fedcba9876543210");
// The largest 64-bit value, 2^64 - 1. A JSON number read as a double could not hold it exactly,
// and the contexts carry the epoch as a string.
constexpr quint64 kMaxEpoch = 18446744073709551615ull;

// QJsonObject keeps its keys sorted, so the compact text is the same whatever order the fields
// were inserted in and can be compared as a whole.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Converts one code point at a time with an explicit length, so U+0000 is kept as a character and
// a point above U+FFFF becomes a surrogate pair.
QString fromUcs4(std::initializer_list<uint> points)
{
    QString text;
    for (const uint point : points)
        text += QString::fromUcs4(&point, 1);
    return text;
}

} // namespace

class TestResourceContext : public QObject
{
    Q_OBJECT

private slots:
    void digestTagIsFixed();
    void build_data();
    void build();
    void sanitize_data();
    void sanitize();
    void validate_data();
    void validate();
    void digest_data();
    void digest();
    void digestFailures();
    void newContextIds();
};

// The host computes digests with the same tag; a change here breaks every session. The README
// tells host developers which tag to use.
void TestResourceContext::digestTagIsFixed()
{
    // The literal is repeated here on purpose: comparing the constant with itself would not notice
    // a change.
    QCOMPARE(QByteArray(kResourceDigestVersion), QByteArray("vyt_ai_resource_context_digest_v1"));
    // The build has to define ORVANE_README as a string literal holding the path.
    QFile readme(QStringLiteral(ORVANE_README));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    const int section = text.indexOf("## Embedded mode");
    QVERIFY(section >= 0);
    // The search starts at the heading, so a mention earlier in the text does not count. A result
    // of -1 also fails the comparison, because section is at least 0 here.
    QVERIFY(text.indexOf(QByteArray("`") + kResourceDigestVersion + '`', section) > section);
}

void TestResourceContext::build_data()
{
    QTest::addColumn<quint64>("epoch");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("json");

    // The casts are needed because the test table checks that a value has exactly the type of its
    // column; a plain 1 would be an int.
    QTest::newRow("none") << quint64(1) << QString() << QString() << QStringLiteral("无活动工程或设备")
                          << R"({"displayLabel":"无活动工程或设备","resourceEpoch":"1","resourceKind":"none"})";
    // An empty id leaves its field out altogether instead of writing an empty string, and the kind
    // follows from which ids are present.
    QTest::newRow("project") << quint64(2) << kProject << QString() << QStringLiteral("motor")
                             << R"({"displayLabel":"motor","projectContextId":"0123456789abcdef0123456789abcdef","resourceEpoch":"2","resourceKind":"project"})";
    QTest::newRow("device") << quint64(3) << QString() << kDevice << QStringLiteral("已连接设备")
                            << R"({"deviceContextId":"fedcba9876543210fedcba9876543210","displayLabel":"已连接设备","resourceEpoch":"3","resourceKind":"device"})";
    QTest::newRow("project and device, largest epoch") << kMaxEpoch << kProject << kDevice << QStringLiteral("motor · 已连接设备")
        << R"({"deviceContextId":"fedcba9876543210fedcba9876543210","displayLabel":"motor · 已连接设备","projectContextId":"0123456789abcdef0123456789abcdef","resourceEpoch":"18446744073709551615","resourceKind":"project-device"})";
    // Nothing of this label survives the cleaning, so the built-in text takes its place and the
    // context still validates.
    QTest::newRow("label of controls only") << quint64(4) << QString() << QString() << QStringLiteral("\t\n\x1b")
                                            << R"({"displayLabel":"Resource","resourceEpoch":"4","resourceKind":"none"})";
}

void TestResourceContext::build()
{
    QFETCH(quint64, epoch);
    QFETCH(QString, project);
    QFETCH(QString, device);
    QFETCH(QString, label);
    QFETCH(QString, json);

    const QJsonObject context = buildResourceContextJson(epoch, project, device, label);
    QCOMPARE(compact(context), json);
    QString error;
    // No row uses epoch 0, so a match below proves that the validator wrote its output.
    quint64 validated = 0;
    // Whatever the builder produces has to pass the validator, including the row whose label was
    // replaced.
    QVERIFY2(validateResourceContext(context, &validated, &error), qPrintable(error));
    QCOMPARE(validated, epoch);
}

void TestResourceContext::sanitize_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");

    // The right-to-left override, which can make a label read differently from its stored order.
    const QString rlo = fromUcs4({0x202E});
    const QString emoji = fromUcs4({0x1F527}); // one code point, two UTF-16 units

    QTest::newRow("plain") << QStringLiteral("motor") << QStringLiteral("工程") << QStringLiteral("motor");
    QTest::newRow("spaces kept") << QStringLiteral("  motor ") << QString() << QStringLiteral("  motor ");
    QTest::newRow("200 letters cut to 128") << QString(200, QLatin1Char('a')) << QString() << QString(128, QLatin1Char('a'));
    // The limit applies after the removals: cutting first would leave the override and 127
    // letters, so 127 instead of 128.
    QTest::newRow("128 after removals") << rlo + QString(130, QLatin1Char('b')) << QString() << QString(128, QLatin1Char('b'));
    // The limit counts code points. 130 symbols are 260 UTF-16 units and 128 of them remain, which
    // is 256 units; a limit in units would leave 64 symbols.
    QTest::newRow("surrogate pairs count once") << QString(emoji).repeated(130) << QString() << QString(emoji).repeated(128);
    QTest::newRow("override inside") << QStringLiteral("abc") + rlo + QStringLiteral("def") << QString()
                                     << QStringLiteral("abcdef");
    // Takes points from the C0 controls, from DEL through the C1 controls, and from the two groups
    // of bidirectional controls. Only the three letters between them remain.
    QTest::newRow("every unsafe range")
        << fromUcs4({0x0, 'x', 0x1F, 0x7F, 'y', 0x85, 0x9F, 0x202A, 0x202D, 'z', 0x2066, 0x2069})
        << QString() << QStringLiteral("xyz");
    QTest::newRow("neighbours of the ranges stay") << fromUcs4({0x20, 0x7E, 0xA0, 0x2029, 0x202F, 0x2065, 0x206A})
                                                   << QString() << fromUcs4({0x20, 0x7E, 0xA0, 0x2029, 0x202F, 0x2065, 0x206A});
    // The fallback comes in when the label is empty after cleaning, not just when it was empty to
    // begin with.
    QTest::newRow("fallback") << rlo + QStringLiteral("\r\n") << QStringLiteral("工程") << QStringLiteral("工程");
    QTest::newRow("fallback cleaned too") << QString() << rlo + QStringLiteral("工程") << QStringLiteral("工程");
    // Label and fallback both clean down to nothing, so the built-in text is the last resort and
    // the result is never empty here.
    QTest::newRow("nothing left") << QStringLiteral("\x01") << rlo << QStringLiteral("Resource");
}

void TestResourceContext::sanitize()
{
    QFETCH(QString, label);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeDisplayLabel(label, fallback), expected);
}

void TestResourceContext::validate_data()
{
    QTest::addColumn<QJsonObject>("context");
    QTest::addColumn<QString>("error"); // empty: valid

    // Has both ids and therefore the kind project-device, so changing one field breaks one rule at
    // a time.
    const QJsonObject base = buildResourceContextJson(9, kProject, kDevice, QStringLiteral("motor"));
    const QString epoch = QStringLiteral("resourceEpoch");
    const QString label = QStringLiteral("displayLabel");
    const QString kind = QStringLiteral("resourceKind");
    const QString notCanonical = QStringLiteral("Resource epoch is not canonical");
    const QString outOfRange = QStringLiteral("Resource epoch is out of range");
    const QString identifier = QStringLiteral("Resource context identifier is invalid");
    const QString mismatch = QStringLiteral("Resource kind does not match its identifiers");

    QTest::newRow("valid") << base << "";
    QTest::newRow("largest epoch") << with(base, epoch, QStringLiteral("18446744073709551615")) << "";
    QTest::newRow("no epoch") << without(base, epoch) << "Resource context is missing resourceEpoch";
    // Two fields are missing and the kind is the one reported, which fixes the order in which
    // required fields are looked up.
    QTest::newRow("no label and no kind") << without(without(base, label), kind) << "Resource context is missing resourceKind";
    QTest::newRow("unknown field") << with(base, QStringLiteral("owner"), 1) << "Resource context contains unknown field owner";
    QTest::newRow("missing before unknown") << with(without(base, label), QStringLiteral("a"), 1)
                                            << "Resource context is missing displayLabel";
    // Well formed as a number, so it is refused for its range and not for its spelling.
    QTest::newRow("epoch 0") << with(base, epoch, QStringLiteral("0")) << outOfRange;
    // One more than the largest 64-bit value. The digits are canonical, so the overflow has to be
    // reported as a range error.
    QTest::newRow("epoch beyond 64 bits") << with(base, epoch, QStringLiteral("18446744073709551616")) << outOfRange;
    QTest::newRow("epoch with a leading zero") << with(base, epoch, QStringLiteral("09")) << notCanonical;
    QTest::newRow("epoch empty") << with(base, epoch, QString()) << notCanonical;
    QTest::newRow("epoch with a sign") << with(base, epoch, QStringLiteral("+9")) << notCanonical;
    QTest::newRow("epoch as a number") << with(base, epoch, 9) << notCanonical;
    QTest::newRow("upper-case id") << with(base, QStringLiteral("projectContextId"), kProject.toUpper()) << identifier;
    QTest::newRow("hyphenated id")
        << with(base, QStringLiteral("deviceContextId"), QStringLiteral("fedcba98-7654-3210-fedc-ba9876543210")) << identifier;
    // Leaving an id out is allowed, but a field that is present has to hold a valid string; null
    // does not count as absent.
    QTest::newRow("null id") << with(base, QStringLiteral("deviceContextId"), QJsonValue()) << identifier;
    QTest::newRow("kind none with ids") << with(base, kind, QStringLiteral("none")) << mismatch;
    QTest::newRow("kind project with both ids") << with(base, kind, QStringLiteral("project")) << mismatch;
    // After the removal the device id is the one left, while the kind claims a project.
    QTest::newRow("kind device without its id") << with(without(base, QStringLiteral("projectContextId")), kind,
                                                        QStringLiteral("project")) << mismatch;
    QTest::newRow("unknown kind") << with(base, kind, QStringLiteral("everything")) << mismatch;
    QTest::newRow("empty label") << with(base, label, QString()) << "Resource display label is invalid";
    QTest::newRow("label as a number") << with(base, label, 5) << "Resource display label is invalid";
    QTest::newRow("label of 128") << with(base, label, QString(128, QLatin1Char('l'))) << "";
    QTest::newRow("label of 129") << with(base, label, QString(129, QLatin1Char('l'))) << "Resource display label is too long";
    // The builder cuts the label to 128, so its result passes where the same 200 letters set
    // directly would be too long.
    QTest::newRow("label of 200 as built") << buildResourceContextJson(9, QString(), QString(), QString(200, QLatin1Char('l')))
                                           << "";
    // The validator refuses unsafe characters and does not clean them; cleaning belongs to the
    // builder.
    QTest::newRow("label with an override") << with(base, label, fromUcs4({'a', 0x202E, 'b'}))
                                            << "Resource display label contains unsafe text";
}

void TestResourceContext::validate()
{
    QFETCH(QJsonObject, context);
    QFETCH(QString, error);

    // Marker values that no row produces. They show that success writes the epoch and leaves the
    // error text alone, and that failure does the reverse.
    quint64 epoch = 12345;
    QString text = QStringLiteral("untouched");
    const bool valid = validateResourceContext(context, &epoch, &text);
    if (error.isEmpty()) {
        QVERIFY2(valid, qPrintable(text));
        QCOMPARE(text, QStringLiteral("untouched"));
        QVERIFY(epoch != 12345);
    } else {
        QVERIFY(!valid);
        QCOMPARE(text, error);
        QCOMPARE(epoch, quint64(12345));
    }
}

void TestResourceContext::digest_data()
{
    QTest::addColumn<QJsonObject>("context");
    QTest::addColumn<QByteArray>("digest");

    // SHA-256 of the canonical texts, computed outside the program, e.g. for the first row of
    // {"deviceContextId":"","projectContextId":"0123…cdef","resourceEpoch":"1","resourceKind":"project","version":"vyt_ai_resource_context_digest_v1"}
    QTest::newRow("project")
        << buildResourceContextJson(1, kProject, QString(), QStringLiteral("motor"))
        << QByteArray("01a39ef602d30a925a9ec8507abc5b74708e0b18493207933596fc80c54bbe98");
    // Same epoch and id with another label give the same digest as the row above: the label is
    // display text and not part of the identity.
    QTest::newRow("project, other label")
        << buildResourceContextJson(1, kProject, QString(), QStringLiteral("新建工程"))
        << QByteArray("01a39ef602d30a925a9ec8507abc5b74708e0b18493207933596fc80c54bbe98");
    QTest::newRow("project and device, largest epoch")
        << buildResourceContextJson(kMaxEpoch, kProject, kDevice, QStringLiteral("motor"))
        << QByteArray("5e73515dc9b3e53b13704ed6c3a6604470d6a17c31ecbece4435ccc769f222e6");
    // A context without ids has a digest too, and its epoch still counts.
    QTest::newRow("none") << buildResourceContextJson(42, QString(), QString(), QStringLiteral("x"))
                          << QByteArray("de0af0694e1f6d808e17ba0c320ed6251a18d93fe86ab124963643f7b1c55132");
    QTest::newRow("device") << buildResourceContextJson(7, QString(), kDevice, QStringLiteral("已连接设备"))
                            << QByteArray("fef9661cc770bab01583dfcca6ae43777902c5d7b9b1cb220f632f71bbf8ef02");
}

void TestResourceContext::digest()
{
    QFETCH(QJsonObject, context);
    QFETCH(QByteArray, digest);

    QByteArray computed;
    QString error;
    QVERIFY2(resourceContextDigest(context, &computed, &error), qPrintable(error));
    QCOMPARE(computed, digest);
}

void TestResourceContext::digestFailures()
{
    const QJsonObject valid = buildResourceContextJson(3, kProject, QString(), QStringLiteral("motor"));
    QString error;
    // A null output pointer is reported as an error like other bad input, even though the context
    // itself is valid.
    QVERIFY(!resourceContextDigest(valid, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Resource digest output is null"));

    QByteArray digest("kept");
    // The context is validated before hashing, so the caller sees the validator's own message and
    // the output keeps its earlier content.
    QVERIFY(!resourceContextDigest(with(valid, QStringLiteral("resourceEpoch"), QStringLiteral("0")), &digest, &error));
    QCOMPARE(error, QStringLiteral("Resource epoch is out of range"));
    QCOMPARE(digest, QByteArray("kept"));
}

void TestResourceContext::newContextIds()
{
    const QString first = newContextId();
    const QString second = newContextId();
    QVERIFY(first != second);
    for (const QString &id : {first, second}) {
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
        // In a UUID the version digit follows the first 8 + 4 digits, so without hyphens it stands
        // at index 12.
        QCOMPARE(id.at(12), QLatin1Char('4')); // a random (version 4) UUID
        // Called without the epoch and error outputs, which shows that both may be left out.
        QVERIFY(validateResourceContext(buildResourceContextJson(1, id, QString(), QStringLiteral("p"))));
    }
}

QTEST_GUILESS_MAIN(TestResourceContext)
#include "tst_resourcecontext.moc"
