#pragma once

#include "utilbase_global.h"

#include <QString>
#include <QStringList>

class QWidget;

// The user-interface language: 0 Chinese, 1 English (the library texts are Chinese at the
// source). ChooseLanguage returns LanguageCancelled when the user cancels.
enum enumLanguage {
    LanguageChinese = 0,
    LanguageEnglish = 1,
};

class UTILBASE_EXPORT CTranslations
{
public:
    static const int LanguageCancelled = 2;

    // What the language chooser offers: its title and label, the items "cn" and "en" in this
    // order, and the index of the stored language.
    struct LanguageChoice {
        QString title;
        QString label;
        QStringList items;
        int current = 0;
    };

    static int GetLanguage(const QString &iniFile);
    // Asks with a modal item dialog and stores the choice (StoreLanguageChoice).
    static int ChooseLanguage(const QString &iniFile, QWidget *parent);
    // For callers that ask through a dialog of their own.
    static LanguageChoice LanguageChooser(const QString &iniFile);
    // Stores a chosen item ("cn" or "en") as "UI"/"LANGUAGE" and gives its language; any other
    // item stores nothing and gives LanguageCancelled.
    static int StoreLanguageChoice(const QString &iniFile, const QString &item);
    static void LoadTranslations(int language);
};
