#pragma once

// Shared pieces of the watch-view tests: the events the views post to the engine, and a small
// variable set registered with the engine through the fake main window.
#include "fakemainwindow.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>

// Records the view-change and display-type-change events posted to the engine and keeps the
// engine from acting on them.
class ViewEvents : public QObject
{
public:
    ViewEvents() { VarHandle::instance()->installEventFilter(this); }
    ~ViewEvents() override { VarHandle::instance()->removeEventFilter(this); }

    // Delivers what is posted and returns the types seen since the last call.
    QList<int> Take()
    {
        QCoreApplication::sendPostedEvents(VarHandle::instance());
        QList<int> seen;
        seen.swap(m_types);
        return seen;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const int type = int(event->type());
        if (type != EVENT_VIEW_CHANGE && type != EVENT_SHOWTYPE_CHANGE)
            return false;
        m_types << type;
        return true;
    }

private:
    QList<int> m_types;
};

// A record as a variable source makes it: C type, description and unit.
inline VarDef *WatchVar(const QString &name, quint32 addr, quint32 length, const QString &cType,
                        const QString &desc = QString(), const QString &unit = QString())
{
    auto *var = new VarDef;
    var->Init(name, QString::number(addr, 16), QString::number(length), desc);
    var->SetOriginType(cType);
    var->SetUnit(unit);
    return var;
}

// The fake main window with a variable set the engine takes in; watched names are picked as
// a watching form would.
class WatchEngine
{
public:
    WatchEngine()
    {
        window.Install();
        window.tabVars << WatchVar(QStringLiteral("motor.speed"), 0x20000100, 2,
                                   QStringLiteral("int16_t"), QStringLiteral("转速"),
                                   QStringLiteral("rpm"))
                       << WatchVar(QStringLiteral("counter"), 0x20000104, 4,
                                   QStringLiteral("uint32_t"))
                       << WatchVar(QStringLiteral("gain"), 0x20000108, 4, QStringLiteral("float"),
                                   QStringLiteral("增益"))
                       << WatchVar(QStringLiteral("mode"), 0x2000010c, 1,
                                   QStringLiteral("enum mode_e"));
        window.pollNames = QStringList{QStringLiteral("motor.speed"), QStringLiteral("counter"),
                                       QStringLiteral("gain"), QStringLiteral("mode")};
        VarHandle::instance()->ReloadVars();
    }
    ~WatchEngine()
    {
        qDeleteAll(window.tabVars);
        window.tabVars.clear();
        window.pollNames.clear();
        VarHandle::instance()->ReloadVars();
        g_mainWindow = nullptr;
    }

    FakeMainWindow window;
};
