#pragma once

#include "widgetry_global.h"

#include <QWidget>

// The library's singleton; it installs and removes the library's English translation.
class WIDGETRY_EXPORT Widgetry : public QWidget
{
    Q_OBJECT

public:
    static Widgetry *Instance();
    static void Exitance();

    // true installs the English translation ":/widgetry_en2.qm"; false removes it again.
    void LoadLanguage(bool english);

    static Widgetry *m_pInstance;

protected:
    void changeEvent(QEvent *event) override;

private:
    Widgetry();
    ~Widgetry() override;
};
