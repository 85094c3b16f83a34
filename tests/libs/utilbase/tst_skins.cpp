/*
 * Checks the skin sheets in the resources and the dialog that picks one of them. A sheet's opening
 * background colour must reach the application palette and its whole text the application style
 * sheet, or one widget alone when it is applied to a widget. The data directories are moved into a
 * temporary directory before the first test. Before each test and each data row the style sheet is
 * emptied and the palette made red, so a red window colour afterwards means that no skin was
 * applied.
 */
#include "functool.h"
#include "pubactions.h"
#include "skindlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot reach a member.
// sheets() empties it for each row, so texts do not carry over from one skin to the next.
QStringList g_warnings;

void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // the offscreen platform's own notice is no fault of the sheet
    if (type != QtDebugMsg && !text.contains(QLatin1String("propagateSizeHints")))
        g_warnings.append(text);
}

} // namespace

class TestSkins : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    const QString m_ini = QStringLiteral("skin.ini");

    // Gives an empty string when the file cannot be opened, which then fails the caller's
    // comparison of the first characters.
    static QString Sheet(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // Returns the full path inside the temporary directory. The bytes are flushed when f is
    // destroyed on return, so a caller can read the file at once. A file that cannot be opened
    // ends the whole run through qFatal.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_home.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(f.fileName()));
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void initTestCase()
    {
        // QStandardPaths takes the user data directory from this variable on Linux, so it has to
        // be set before the code under test first asks for it.
        qputenv("XDG_DATA_HOME", m_home.filePath("xdg").toUtf8());
        FuncTool::SetVYTDirOverride(m_home.filePath("vyt"));
    }

    void init()
    {
        // QTest calls this before every test function and data row; dialogStoresChoice() also
        // calls it by hand. Red is the background of none of the skins listed below, so it cannot
        // be mistaken for one.
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette(QColor(Qt::red)));
    }

    void sheets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("colour");
        const char *rows[][2] = {
            {"silvery", "#F5F5F5"}, {"blue", "#CFDDEE"}, {"lightblue", "#EAF7FF"},
            {"darkblue", "#0E1A32"}, {"gray", "#F0F0F0"}, {"lightgray", "#F0F0F0"},
            {"darkgray", "#EBECF0"}, {"black", "#464646"}, {"lightblack", "#616F76"},
            {"darkblack", "#1F2026"}, {"psblack", "#444444"}, {"flatblack", "#2E2F30"},
            {"flatwhite", "#FFFFFF"}, {"bf", "#2A2C32"}, {"test", "#24243E"},
        };
        // The row name is the sheet's file name without its ending: "blue" becomes
        // ":/qss/blue.css". QTestData stores a const char * as a QString, so row[1] fits the
        // QString column.
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QStringLiteral(":/qss/%1.css").arg(row[0]) << row[1];
    }
    // Each skin's colour reaches the application palette, its whole text the style sheet,
    // and every image it names is in the resources.
    void sheets()
    {
        QFETCH(QString, path);
        QFETCH(QString, colour);
        const QString text = Sheet(path);
        // The colour must come first and in exactly this form: 20 characters up to the colon, 7
        // for a colour such as #CFDDEE and 2 for the closing ";}" make 29.
        QCOMPARE(text.left(29), QStringLiteral("QPalette{background:%1;}").arg(colour));

        skindlg::SetAppStyle(path);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(colour));
        QCOMPARE(qApp->styleSheet(), text);

        // the sheet parses and styles the common widgets without complaint
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
        {
            QWidget w;
            auto *layout = new QVBoxLayout(&w);
            layout->addWidget(new QPushButton("b"));
            layout->addWidget(new QComboBox);
            layout->addWidget(new QCheckBox("c"));
            layout->addWidget(new QSpinBox);
            layout->addWidget(new QTreeWidget);
            // Style sheet rules can select on a dynamic property, as in [form="title"]. It is set
            // before show() because a widget that has already been polished does not look at such
            // a selector again by itself.
            w.setProperty("form", "title");
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Rendering into a pixmap makes the widgets paint, so complaints that arise only while
            // drawing are collected as well.
            w.grab();
        }
        // The block above has destroyed the widgets by now, so messages from their destruction
        // were still collected.
        qInstallMessageHandler(previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));

        // Captures the path between the brackets, so "url(:/qss/a.png)" yields ":/qss/a.png". Only
        // unquoted paths that start with ":/" match.
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("url\\((:/[^)]+)\\)")).globalMatch(text);
        int images = 0;
        while (it.hasNext()) {
            const QString image = it.next().captured(1);
            QVERIFY2(QFile::exists(image), qPrintable(image));
            ++images;
        }
        // The loop above also passes when nothing matches, so these two lower limits keep an empty
        // or cut-off sheet from passing: at least 11 images and 100 closing braces.
        QVERIFY(images > 10);
        QVERIFY(text.count(QLatin1Char('}')) >= 100);
    }

    void shortSheet()
    {
        // The text ends after 20 characters, exactly where the colour would begin. As an
        // application style such a sheet changes neither palette nor style sheet, while a widget
        // still receives the text as it is.
        const QString twenty = WriteFile("short.css", "QPalette{background:");
        skindlg::SetAppStyle(twenty);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::red));
        QVERIFY(qApp->styleSheet().isEmpty());

        QWidget w;
        skindlg::SetWidgetStyle(twenty, &w);
        QCOMPARE(w.styleSheet(), QStringLiteral("QPalette{background:"));

        // text after a zero byte is not part of the sheet
        const QString zero = WriteFile("zero.css", QByteArray("QPalette{background:#123456;}\0junk", 34));
        // The file holds 29 characters of rule, the zero byte and 4 characters of junk. The size
        // of 34 is passed explicitly because QByteArray would otherwise measure the literal only
        // up to the zero.
        skindlg::SetWidgetStyle(zero, &w);
        QCOMPARE(w.styleSheet(), QStringLiteral("QPalette{background:#123456;}"));
        QCOMPARE(w.palette().color(QPalette::Window), QColor("#123456"));
        // The colour went to the widget's own palette; the application keeps the red from init().
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::red));
    }

    void dialogStoresChoice_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("palette");
        QTest::newRow("blue") << 1 << ":/qss/blue.css" << QColor("#CFDDEE");
        // Index 13 is the last of the 14 entries and stands for no skin. Its stored name,
        // empty.css, must load without changing the palette, so red remains.
        QTest::newRow("none") << 13 << "empty.css" << QColor(Qt::red);
    }
    void dialogStoresChoice()
    {
        QFETCH(int, index);
        QFETCH(QString, stored);
        QFETCH(QColor, palette);
        skindlg dlg;
        dlg.SetIniFile(m_ini);
        auto *combo = dlg.findChild<QComboBox *>("combo_qss");
        QCOMPARE(combo->count(), 14);
        QCOMPARE(combo->itemText(13), QStringLiteral("无(重启后生效)"));
        combo->setCurrentIndex(index);
        dlg.findChild<QPushButton *>("btn_ok")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        CPubActions pub(false);
        QCOMPARE(pub.GetString("SET", "SKIN", "", m_ini), stored);

        // Drops whatever accepting the dialog may have applied, so the colour compared below can
        // come only from LoadAppStyle reading the ini file.
        init();
        skindlg::LoadAppStyle(m_ini);
        QCOMPARE(QApplication::palette().color(QPalette::Window), palette);
    }

    void previewTouchesOnlyTheDialog()
    {
        skindlg dlg;
        auto *combo = dlg.findChild<QComboBox *>("combo_qss");
        combo->setCurrentIndex(3);
        // setCurrentIndex() does not emit activated, which QComboBox reserves for a choice by the
        // user, so the signal is raised by name. Entry 3 is the dark blue skin, whose background
        // is #0E1A32.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 3));
        QCOMPARE(dlg.palette().color(QPalette::Window), QColor("#0E1A32"));
        QVERIFY(qApp->styleSheet().isEmpty());
        dlg.findChild<QPushButton *>("btn_cancel")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    // The rows go through the order of precedence: a stored font wins over the caller's default,
    // and that wins over the built-in one. The strings have the form of QFont::toString(), family
    // first and point size second, so "Serif,14,..." gives Serif at 14 points.
    void appFont_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::newRow("built-in default") << "" << "" << "微软雅黑" << 8;
        QTest::newRow("caller default") << "" << "Sans,11,-1,5,50,0,0,0,0,0" << "Sans" << 11;
        QTest::newRow("stored") << "Serif,14,-1,5,75,0,0,0,0,0" << "Sans,11,-1,5,50,0,0,0,0,0"
                                << "Serif" << 14;
    }
    void appFont()
    {
        QFETCH(QString, stored);
        QFETCH(QString, def);
        QFETCH(QString, family);
        QFETCH(int, points);
        // One ini file per row, so the font stored by the last row cannot be read by another.
        const QString ini = QStringLiteral("font-%1.ini").arg(QTest::currentDataTag());
        if (!stored.isEmpty()) {
            CPubActions pub(false);
            pub.WriteString("FONT", "FONTSTRING", stored, ini);
        }
        skindlg::LoadAppFont(ini, def);
        // init() does not reset the application font, but each row expects a different family, so
        // a font left from the row before cannot pass.
        QCOMPARE(QApplication::font().family(), family);
        QCOMPARE(QApplication::font().pointSize(), points);
    }
};

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
