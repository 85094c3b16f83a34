/*
 * Keeps the interface language as a number in an ini file and switches the application's
 * translators to match. A choice runs from the dialog's item text to its index in the item list,
 * which is the number stored; loading is a separate call made with that number. The three
 * translators are shared by every load, so a switch replaces the earlier texts.
 */
#include "translations.h"

#include "pubactions.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QTranslator>

namespace {

struct Translators {
    QTranslator widgets;   // Chinese texts of the widget kit
    QTranslator qt;        // Qt's own texts, Chinese or English
    QTranslator library;   // English texts of this library
};

// Created on first use and kept to the end of the process.
Translators &Shared()
{
    static Translators *t = new Translators;
    return *t;
}

void Install(QTranslator &translator, const QString &file)
{
    // Removed first so that a repeated load does not register the same translator twice. Qt
    // searches the most recently installed translator first.
    QCoreApplication::removeTranslator(&translator);
    translator.load(file);
    QCoreApplication::installTranslator(&translator);
}

} // namespace

int CTranslations::GetLanguage(const QString &iniFile)
{
    CPubActions pub(false);
    return pub.GetInt(QStringLiteral("UI"), QStringLiteral("LANGUAGE"), LanguageChinese, iniFile);
}

int CTranslations::ChooseLanguage(const QString &iniFile, QWidget *parent)
{
    const LanguageChoice choice = LanguageChooser(iniFile);
    bool ok = false;
    const QString item = QInputDialog::getItem(parent, choice.title, choice.label, choice.items,
                                               choice.current, false, &ok);
    if (!ok)
        return LanguageCancelled;
    return StoreLanguageChoice(iniFile, item);
}

CTranslations::LanguageChoice CTranslations::LanguageChooser(const QString &iniFile)
{
    LanguageChoice choice;
    choice.title = QStringLiteral("语言/language");
    choice.label = QStringLiteral("选择语言(Choose a language)");
    choice.items = QStringList{QStringLiteral("cn"), QStringLiteral("en")};
    choice.current = GetLanguage(iniFile) == LanguageEnglish ? 1 : 0;
    return choice;
}

int CTranslations::StoreLanguageChoice(const QString &iniFile, const QString &item)
{
    // The index doubles as the language number, so the item order must follow the enum: "en" is at
    // 1, which is LanguageEnglish.
    const int language = LanguageChooser(iniFile).items.indexOf(item);
    if (language < 0)
        return LanguageCancelled;
    CPubActions pub(false);
    pub.WriteInt(QStringLiteral("UI"), QStringLiteral("LANGUAGE"), language, iniFile);
    return language;
}

void CTranslations::LoadTranslations(int language)
{
    Translators &t = Shared();
    // Every value other than 0 loads English, even LanguageCancelled (2), so a cancelled choice
    // must not be passed on to here.
    if (language != LanguageChinese) {
        Install(t.qt, QStringLiteral(":/translations/qt_en.qm"));
        Install(t.library, QStringLiteral(":/i18n/utilbase_en.qm"));
        QCoreApplication::removeTranslator(&t.widgets);
    } else {
        Install(t.widgets, QStringLiteral(":/translations/widgets.qm"));
        Install(t.qt, QStringLiteral(":/translations/qt_zh_CN_new.qm"));
        QCoreApplication::removeTranslator(&t.library);
    }
}
