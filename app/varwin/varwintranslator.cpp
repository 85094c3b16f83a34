#include "varwintranslator.h"

#include "subsystemtranslator.h"

// The translation is a resource of this static library; naming its initialiser here keeps it
// in every program that switches the language.
static void InitVarwinResources()
{
    Q_INIT_RESOURCE(orvane_varwin_i18n);
}

namespace {

// Created on first use and kept to the end of the process.
SubsystemTranslator &Shared()
{
    static SubsystemTranslator *shared = [] {
        InitVarwinResources();
        return new SubsystemTranslator(QStringLiteral(":/i18n/varwin_en.qm"));
    }();
    return *shared;
}

} // namespace

void VarwinTranslator::Load(int language)
{
    Shared().Load(language);
}

int VarwinTranslator::Language()
{
    return Shared().Language();
}
