#pragma once

#include "fakemainwindow.h"
#include "frmvarmap.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "ivarsource.h"
#include "qcustomevent.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QList>
#include <QMimeData>
#include <QObject>

// Shared by the tests of the variable source forms.

// A main window for the tests of the variable source forms: the engine collects its variable
// set from the forms the test hands over, as the main window does (the records of the
// user-defined and register variables, the model-file variables as a source).
class FormsMainWindow : public FakeMainWindow
{
public:
    int tabCollections = 0;

    void UpdateVarTabs(QList<VarDef *> &vars) override
    {
        ++tabCollections;
        if (frmVarSet)
            frmVarSet->CollectVars(vars);
        if (frmVarReg)
            frmVarReg->CollectVars(vars);
    }
    QSharedPointer<IVarSource> ModelVarSource() override
    {
        return frmVarMap ? frmVarMap->VarSource() : QSharedPointer<IVarSource>();
    }
};

// Counts the variable-set changes that reach the engine; the engine still handles them.
class EngineEventSpy : public QObject
{
public:
    // Changes already queued (by earlier test functions) are delivered first, uncounted.
    EngineEventSpy()
    {
        QCoreApplication::sendPostedEvents(VarHandle::instance(), EVENT_VAR_SET_CHANGE);
        VarHandle::instance()->installEventFilter(this);
    }
    ~EngineEventSpy() override { VarHandle::instance()->removeEventFilter(this); }

    int setChanges = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Type(EVENT_VAR_SET_CHANGE))
            ++setChanges;
        return false;
    }
};

// Drags text into the view's viewport and drops it there; true when the drop was accepted.
inline bool DropText(QWidget *viewport, const QString &text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}
