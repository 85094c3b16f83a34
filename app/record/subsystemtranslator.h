#pragma once

#include <QString>
#include <QTranslator>

// The English translation of one part of the program (a .qm resource), installed into the
// application for language 1 and removed for any other. Each part keeps one for the whole run
// and calls Load from the main window's language switch. GUI thread only.
class SubsystemTranslator
{
public:
    explicit SubsystemTranslator(const QString &qmFile);
    ~SubsystemTranslator();
    SubsystemTranslator(const SubsystemTranslator &) = delete;
    SubsystemTranslator &operator=(const SubsystemTranslator &) = delete;

    void Load(int language);
    // The language last loaded; 0 before the first call.
    int Language() const { return m_language; }

private:
    QTranslator m_translator;
    QString m_file;
    bool m_installed = false;
    int m_language = 0;
};
