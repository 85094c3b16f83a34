#pragma once

#include "utilbase_global.h"

#include <QString>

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

    static int GetLanguage(const QString &iniFile);
    static int ChooseLanguage(const QString &iniFile, QWidget *parent);
    static void LoadTranslations(int language);
};
