// Opening a wide project whose variables are all in its model file (a firmware compiled here
// by gcc): the real main window loads it, and the names its windows watch are resolved to the
// firmware's records through the engine's index, each name compared with a few records rather
// than with every record of the project. Comparisons are counted (every QString equality on the
// GUI thread while the load runs), not timed, so that a busy machine cannot change the result.
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "vardef.h"
#include "varhandle.h"
#include "wideproject.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace {

constexpr int kVariables = 100;
constexpr int kLargest = 100;

thread_local bool t_counting = false;
qint64 g_compared = 0;

// The QString comparisons of one thread while the object lives.
class ComparisonCount
{
public:
    ComparisonCount()
    {
        g_compared = 0;
        t_counting = true;
    }
    ~ComparisonCount() { t_counting = false; }
    qint64 Count() const { return g_compared; }
};

// The addresses of the firmware's symbols as the host's nm gives them.
QHash<QString, quint32> SymbolAddresses(const QString &elf)
{
    QHash<QString, quint32> addresses;
    QProcess nm;
    nm.start(QStringLiteral("nm"), {elf});
    if (!nm.waitForFinished(60000))
        return addresses;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            addresses.insert(QString::fromLatin1(fields.at(2)), fields.at(0).toUInt(nullptr, 16));
    }
    return addresses;
}

} // namespace

// Every equality of two QStrings in the program goes through here (Qt's own is looked up behind
// it), counted on the thread that counts.
bool operator==(const QString &a, const QString &b) noexcept
{
    using Equal = bool (*)(const QString &, const QString &);
    static const auto real = reinterpret_cast<Equal>(dlsym(RTLD_NEXT, "_ZeqRK7QStringS1_"));
    if (t_counting)
        ++g_compared;
    return real(a, b);
}

class TestNameResolution : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadComparesEachNameWithFewRecords_data();
    void loadComparesEachNameWithFewRecords();

private:
    QTemporaryDir m_dir;
    QString m_elf;
    QHash<QString, quint32> m_addresses;
};

void TestNameResolution::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    QString error;
    m_elf = WideProject::CompileModelFile(m_dir.path(), QStringLiteral("wide.elf"), kLargest, kVariables, &error);
    QVERIFY2(!m_elf.isEmpty(), qPrintable(error));
    m_addresses = SymbolAddresses(m_elf);
    QVERIFY(m_addresses.contains(WideProject::VarName(kLargest - 1, kVariables - 1)));
}

void TestNameResolution::loadComparesEachNameWithFewRecords_data()
{
    QTest::addColumn<int>("windows");
    QTest::newRow("20 windows") << 20;
    QTest::newRow("100 windows") << kLargest;
}

void TestNameResolution::loadComparesEachNameWithFewRecords()
{
    QFETCH(int, windows);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.orvane"));
    QString error;
    {
        MainWindowFixture fixture;
        WideProject::Fill(fixture.window(), windows, kVariables, m_elf);
        QVERIFY2(fixture->SaveProj(path, &error), qPrintable(error));
    }

    MainWindowFixture fixture;
    fixture.window()->show();
    qint64 compared = 0;
    {
        const ComparisonCount count;
        QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
        compared = count.Count();
    }
    // The windows in view watch their names, each resolved to the firmware's variable.
    VarHandle *engine = VarHandle::instance();
    int watched = 0;
    for (int w = 0; w < windows; ++w) {
        for (int v = 0; v < kVariables; ++v) {
            const QString name = WideProject::VarName(w, v);
            if (const VarDef *var = engine->FindViewVar(name)) {
                QCOMPARE(var->addr, m_addresses.value(name));
                ++watched;
            }
        }
    }
    QVERIFY(watched >= 4 * kVariables);
    const qint64 names = qint64(windows) * kVariables;
    qInfo("%d windows: %lld comparisons, %.1f per name, %d names watched", windows, compared,
          double(compared) / double(names), watched);
    // A name compared with every record would be tens of thousands of comparisons at this size.
    QVERIFY2(compared < 200 * names, qPrintable(QStringLiteral("%1 comparisons for %2 names").arg(compared).arg(names)));
}

QTEST_MAIN(TestNameResolution)
#include "tst_nameresolution.moc"
