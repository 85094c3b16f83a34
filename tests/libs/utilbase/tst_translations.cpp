/*
 * Checks how the interface language is chosen, stored and put into effect. The modal language
 * dialog is answered by a callback set up before the call that opens it, and the result is read
 * back from an ini file shared by the tests. The translator tests switch between Chinese and
 * English in one process and look up single texts, since a switch must also remove what the
 * previous language installed.
 */
#include "functool.h"
#include "modalanswer.h"
#include "pubactions.h"
#include "skindlg.h"
#include "translations.h"

#include <QComboBox>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTest>

class TestTranslations : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    const QString m_ini = QStringLiteral("lang.ini");

    // translate() returns the source text itself when no installed translator knows it. The checks
    // for an absent translation rely on this.
    static QString Tr(const char *context, const char *text)
    {
        return QCoreApplication::translate(context, text);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.filePath("xdg").toUtf8());
        FuncTool::SetVYTDirOverride(m_home.filePath("vyt"));
    }

    void chooseLanguage_data()
    {
        // The rows build on each other through the shared ini file and must stay in this order.
        // The first stores en (1); the cancelled one returns 2 but must leave that 1 in place; the
        // last changes it to cn (0).
        QTest::addColumn<QString>("answer");  // empty: cancel
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("stored");
        QTest::newRow("en") << "en" << 1 << 1;
        QTest::newRow("cancel keeps en") << "" << 2 << 1;
        QTest::newRow("cn") << "cn" << 0 << 0;
    }
    void chooseLanguage()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        QFETCH(int, stored);
        QStringList offered;
        QString shown;
        // Set up first because ChooseLanguage does not return until its dialog is closed. The
        // locals captured by reference are still alive then, as the callback runs during that
        // call.
        AnswerNextModal([&](QWidget *w) {
            auto *dlg = qobject_cast<QInputDialog *>(w);
            QVERIFY(dlg);
            offered = dlg->comboBoxItems();
            shown = dlg->textValue();
            if (answer.isEmpty()) {
                dlg->reject();
            } else {
                dlg->setTextValue(answer);
                dlg->accept();
            }
        });
        QCOMPARE(CTranslations::ChooseLanguage(m_ini, nullptr), result);
        // Also catches a callback that never got a QInputDialog: its QVERIFY leaves only the
        // lambda, and offered then stays empty.
        QCOMPARE(offered, (QStringList{"cn", "en"}));
        QCOMPARE(CTranslations::GetLanguage(m_ini), stored);
        // the dialog opened on the language stored before
        if (QByteArray(QTest::currentDataTag()) == "cancel keeps en")
            QCOMPARE(shown, QStringLiteral("en"));
    }

    // The chooser's parts for callers that ask themselves; only its own items are stored.
    void storeLanguageChoice()
    {
        // Stores en first, so the index 1 expected from the chooser does not depend on what
        // chooseLanguage() left in the file.
        QCOMPARE(CTranslations::StoreLanguageChoice(m_ini, QStringLiteral("en")), 1);
        const CTranslations::LanguageChoice choice = CTranslations::LanguageChooser(m_ini);
        QCOMPARE(choice.title, QStringLiteral("语言/language"));
        QCOMPARE(choice.label, QStringLiteral("选择语言(Choose a language)"));
        QCOMPARE(choice.items, (QStringList{"cn", "en"}));
        QCOMPARE(choice.current, 1);
        // An empty text, the wrong case and an unknown language are each treated as a cancel, and
        // the stored 1 must survive all three.
        for (const QString &item : {QString(), QStringLiteral("EN"), QStringLiteral("de")}) {
            QCOMPARE(CTranslations::StoreLanguageChoice(m_ini, item), int(CTranslations::LanguageCancelled));
            QCOMPARE(CTranslations::GetLanguage(m_ini), 1);
        }
        QCOMPARE(CTranslations::StoreLanguageChoice(m_ini, QStringLiteral("cn")), 0);
        QCOMPARE(CTranslations::LanguageChooser(m_ini).current, 0);
    }

    void loadTranslations()
    {
        CTranslations::LoadTranslations(LanguageChinese);
        QCOMPARE(Tr("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        QCOMPARE(Tr("QLineEdit", "&Copy"), QStringLiteral("复制(&C)"));
        // The program's own source texts are Chinese, so in Chinese this one comes back unchanged,
        // while the texts of Qt itself need a translation.
        QCOMPARE(Tr("skindlg", "设置主题色"), QStringLiteral("设置主题色"));

        CTranslations::LoadTranslations(LanguageEnglish);
        QCOMPARE(Tr("skindlg", "设置主题色"), QStringLiteral("Set Theme Colour"));
        QCOMPARE(Tr("HexTool", "BIN文件不存在!"), QStringLiteral("BIN file does not exist!"));
        QCOMPARE(Tr("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // no Chinese left over from the widget translator
        QCOMPARE(Tr("QLineEdit", "&Copy"), QStringLiteral("&Copy"));
        {
            // Created after the switch, so its title and entries must already be in English when
            // it is built.
            skindlg dlg;
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Set Theme Colour"));
            QCOMPARE(dlg.findChild<QComboBox *>("combo_qss")->itemText(1), QStringLiteral("Blue"));
        }

        CTranslations::LoadTranslations(LanguageChinese);
        QCOMPARE(Tr("skindlg", "设置主题色"), QStringLiteral("设置主题色"));
        QCOMPARE(Tr("QLineEdit", "&Copy"), QStringLiteral("复制(&C)"));
        // loading twice installs each translator once: one removal takes it away
        CTranslations::LoadTranslations(LanguageEnglish);
        CTranslations::LoadTranslations(LanguageEnglish);
        CTranslations::LoadTranslations(LanguageChinese);
        // An English translator still installed would answer "BIN file does not exist!" here.
        QCOMPARE(Tr("HexTool", "BIN文件不存在!"), QStringLiteral("BIN文件不存在!"));
    }

    void resourcesPresent()
    {
        // QTranslator::load() reports a missing file only through its return value, and the texts
        // then just stay untranslated. Checking the paths names the missing file directly.
        for (const char *qm : {":/translations/qt_en.qm", ":/translations/qt_zh_CN_new.qm",
                               ":/translations/widgets.qm", ":/translations/qt_zh_TW.qm",
                               ":/i18n/utilbase_en.qm"})
            QVERIFY2(QFile::exists(QString::fromLatin1(qm)), qm);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
