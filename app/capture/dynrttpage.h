#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One page (tab) of dynamic-RTT variable names as the configuration dialog edits it and the
// project file keeps it: one entry per slot, "" for an empty slot.
struct DynRttPage
{
    // Per-slot type chosen by the user; any other value means "as the variable is".
    enum SlotType { TYPE_UNSIGNED = 0, TYPE_SIGNED = 1, TYPE_REAL = 2, TYPE_NONE = 255 };
    // Slots of a page the window or the dialog makes.
    static constexpr int SLOT_COUNT = 10;

    QString title;
    QStringList names;
    QList<bool> enabled;
    QList<int> types;

    // A page of SLOT_COUNT empty, enabled slots without a chosen type.
    static DynRttPage Empty(const QString &title)
    {
        DynRttPage page;
        page.title = title;
        for (int i = 0; i < SLOT_COUNT; ++i) {
            page.names << QString();
            page.enabled << true;
            page.types << TYPE_NONE;
        }
        return page;
    }

    bool operator==(const DynRttPage &o) const
    {
        return title == o.title && names == o.names && enabled == o.enabled && types == o.types;
    }
};

using DynRttPages = QList<DynRttPage>;
