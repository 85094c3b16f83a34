#pragma once

// What the curve window's tests share: batches built by hand and a main window whose variable
// tabs give the engine a few records.
#include "fakemainwindow.h"
#include "vardef.h"
#include "varhandle.h"
#include "varsamples.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QWidget>

// A batch that deletes its entries.
struct TestBatch
{
    SampleBatch batch;
    TestBatch &Add(const QString &name, const QList<double> &values)
    {
        auto *entry = new VarSamples;
        entry->name = name;
        entry->values = DoubleValues(values);
        InsertSamples(batch, entry);
        return *this;
    }
    ~TestBatch() { ClearSampleBatch(batch); }
};

inline VarDef *MakeTestVar(const QString &name, const QString &desc, const QString &cType)
{
    auto *var = new VarDef(name, desc, 0x20000000, 4, true);
    var->SetOriginType(cType);
    return var;
}

// A main window whose variable tabs hold a counter, a float sine, a struct g_motor with its
// member g_motor.speed, and nothing once withVars is cleared; the engine owns the records it
// is given.
class VarTabsWindow : public FakeMainWindow
{
public:
    void UpdateVarTabs(QList<VarDef *> &vars) override
    {
        if (!withVars)
            return;
        VarDef *motor = MakeTestVar(QStringLiteral("g_motor"), QStringLiteral("电机"), QStringLiteral("struct motor"));
        VarDef *speed = MakeTestVar(QStringLiteral("g_motor.speed"), QStringLiteral("转速"), QStringLiteral("int32_t"));
        motor->children << speed;
        vars << MakeTestVar(QStringLiteral("g_counter"), QStringLiteral("计数"), QStringLiteral("uint32_t"))
             << MakeTestVar(QStringLiteral("g_sine"), QStringLiteral("正弦"), QStringLiteral("float")) << motor << speed;
    }
    bool withVars = true;
};

// The engine with the records of a VarTabsWindow, installed as the main window, while it lives.
struct EngineWithTestVars
{
    EngineWithTestVars()
    {
        window.Install();
        VarHandle::instance()->ReloadVars();
    }
    ~EngineWithTestVars()
    {
        window.withVars = false;
        VarHandle::instance()->ReloadVars();
    }
    VarTabsWindow window;
};

// Drags a text into the widget and drops it there, as a drag from another window does; the
// drop's action afterwards, or IgnoreAction when the widget refused the drag.
inline Qt::DropAction DropTextOn(QWidget *widget, const QString &text, const QPoint &pos = QPoint(20, 20))
{
    QMimeData mime;
    mime.setText(text);
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::LinkAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(pos, Qt::CopyAction | Qt::LinkAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.dropAction();
}
