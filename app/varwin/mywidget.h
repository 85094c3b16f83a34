#pragma once

#include "formtype.h"

#include <QWidget>

// The base of every dockable form. The main window puts each form into a CustomDockWidget
// (its Qt parent) on one of its tab pages, and reads and refreshes it only while it is active
// and its dock is marked visible. A form's constructor sets its own form type; a language
// change runs the form's RetranslateUi and keeps the title the main window gave it.
// GUI thread only.
class MyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MyWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int GetType() const { return m_formType; }
    int GetPage() const { return m_page; }
    void SetPage(int page) { m_page = page; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // The visibility mark of the hosting dock; false without a parent or when the parent is
    // no CustomDockWidget.
    bool IsDockVisible() const;

    // Sets the designer texts again.
    virtual void RetranslateUi() {}

protected:
    void changeEvent(QEvent *event) override;

    int m_formType = FORM_NONE;
    int m_page = 0;
    bool m_active = false;
};
