#include <qhexedit.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A machine whose font configuration knows the generic families but has no alias for
// "Courier", as many do: the font directories of this machine with only two aliases.
const char kFontConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <cachedir>%1</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)";

bool IsGrid(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QLatin1Char('2'));
    for (const char c : {'i', 'W', '.', 'f', 'm'}) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) != width)
            return false;
    }
    return true;
}

} // namespace

class TestHexEditFont : public QObject
{
    Q_OBJECT

private slots:
    void fixedPitchWithoutCourier();
};

void TestHexEditFont::fixedPitchWithoutCourier()
{
    if (!QFontDatabase().families().contains(QStringLiteral("DejaVu Sans Mono")))
        QSKIP("the fixed-pitch face of this configuration is not installed");
    // Without a hint, "Courier" falls back to a proportional face here.
    QVERIFY(!IsGrid(QFont(QStringLiteral("Courier"), 10)));

    QHexEdit edit;
    QCOMPARE(edit.font().pointSize(), 10);
    QVERIFY(QFontInfo(edit.font()).fixedPitch());
    QVERIFY(IsGrid(edit.font()));
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString confPath = dir.filePath(QStringLiteral("fonts.conf"));
    QFile conf(confPath);
    if (!dir.isValid() || !conf.open(QIODevice::WriteOnly))
        return 1;
    conf.write(QString::fromLatin1(kFontConfig).arg(dir.filePath(QStringLiteral("cache"))).toUtf8());
    conf.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(confPath));

    QApplication app(argc, argv);
    TestHexEditFont test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hexeditfont.moc"
