#include "velawidget.h"

#include <QCoreApplication>
#include <QTranslator>

// The translation is a resource of this static library; naming its initialiser here keeps it
// in every program that switches the kit's language.
static void InitVelaResources()
{
    Q_INIT_RESOURCE(vela_i18n);
}

namespace {

struct KitTranslator
{
    QTranslator translator;
    bool installed = false;
    int language = 0;
};

// Created on first use and kept to the end of the process.
KitTranslator &Kit()
{
    static KitTranslator *kit = new KitTranslator;
    return *kit;
}

} // namespace

void VelaWidget::loadLanguage(int language)
{
    KitTranslator &kit = Kit();
    kit.language = language == 1 ? 1 : 0;
    if (kit.language == 1) {
        if (kit.installed)
            return;
        InitVelaResources();
        kit.translator.load(QStringLiteral(":/i18n/vela_en.qm"));
        QCoreApplication::installTranslator(&kit.translator);
        kit.installed = true;
    } else if (kit.installed) {
        QCoreApplication::removeTranslator(&kit.translator);
        kit.installed = false;
    }
}

int VelaWidget::Language()
{
    return Kit().language;
}
