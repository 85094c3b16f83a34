#include "widgetry.h"

#include "widgetrylog.h"

#include <QCoreApplication>
#include <QTranslator>

Widgetry *Widgetry::m_pInstance = nullptr;

namespace {

// One translator for the whole process; made on first use (thread-safe static) and
// destroyed at process exit.
struct ProcessTranslator
{
    QTranslator translator;
    bool installed = false;
};

ProcessTranslator &Translator()
{
    static ProcessTranslator instance;
    return instance;
}

} // namespace

Widgetry::Widgetry()
    : QWidget(nullptr)
{
}

Widgetry::~Widgetry() = default;

Widgetry *Widgetry::Instance()
{
    if (!m_pInstance)
        m_pInstance = new Widgetry;
    return m_pInstance;
}

void Widgetry::Exitance()
{
    delete m_pInstance;
    m_pInstance = nullptr;
}

void Widgetry::LoadLanguage(bool english)
{
    ProcessTranslator &process = Translator();
    if (english) {
        process.translator.load(QStringLiteral(":/widgetry_en2.qm"));
        // Installing it again would put the same translator on the application's list twice.
        if (!process.installed) {
            QCoreApplication::installTranslator(&process.translator);
            process.installed = true;
        }
        qCDebug(lcWidgetry) << "Widgetry::LoadLanguage";
    } else if (process.installed) {
        QCoreApplication::removeTranslator(&process.translator);
        process.installed = false;
    }
}

void Widgetry::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}
