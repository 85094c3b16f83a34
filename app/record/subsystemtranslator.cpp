/*
 * Pairs each installTranslator with one removeTranslator through m_installed, so repeating Load
 * with the same language changes nothing and the destructor removes only a translator that is
 * still installed.
 */
#include "subsystemtranslator.h"

#include <QCoreApplication>

SubsystemTranslator::SubsystemTranslator(const QString &qmFile) : m_file(qmFile)
{
}

SubsystemTranslator::~SubsystemTranslator()
{
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
}

void SubsystemTranslator::Load(int language)
{
    // Every language other than 1 is kept as 0.
    m_language = language == 1 ? 1 : 0;
    if (m_language == 1) {
        // Installing it twice would put it on the application's list twice.
        if (m_installed)
            return;
        m_translator.load(m_file);
        QCoreApplication::installTranslator(&m_translator);
        m_installed = true;
    } else if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
}
