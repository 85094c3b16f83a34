#include "capturetranslator.h"

#include "subsystemtranslator.h"

// The translation is a resource of this static library; naming its initialiser here keeps it
// in every program that switches the language.
static void InitCaptureResources()
{
    Q_INIT_RESOURCE(orvane_capture_i18n);
}

namespace {

// Created on first use and kept to the end of the process.
SubsystemTranslator &Shared()
{
    static SubsystemTranslator *shared = [] {
        InitCaptureResources();
        return new SubsystemTranslator(QStringLiteral(":/i18n/capture_en.qm"));
    }();
    return *shared;
}

} // namespace

void CaptureTranslator::Load(int language)
{
    Shared().Load(language);
}

int CaptureTranslator::Language()
{
    return Shared().Language();
}
