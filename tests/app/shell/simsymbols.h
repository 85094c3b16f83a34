#pragma once

// The simulated target's top-level variables in the main window's custom-variable tab, as a
// user adds them, and its model file in the code-variable tab, for the shell tests that
// connect to the simulated target program.
#include "frmvarmap.h"
#include "frmvarset.h"
#include "mainwindow.h"
#include "simfirmware.h"
#include "varhandle.h"
#include "varitem.h"

#include <QFile>

inline VarItemInfo SimSymbolItem(const SimSymbol &symbol)
{
    VarItemInfo info;
    info.name = symbol.name;
    info.desc = symbol.name;
    info.addr = QString::number(symbol.addr, 16);
    info.size = QString::number(symbol.size);
    info.type = symbol.type;
    info.isPtr = QStringLiteral("false");
    info.ptrOffset = QStringLiteral("0");
    info.bitSize = QStringLiteral("0");
    info.bitOffset = QStringLiteral("0");
    return info;
}

// The model file elf, copied into folder (so that the test may change it there), loaded in
// the code-variable tab; null when the copy fails.
inline FrmVarMap *LoadSimModelFile(MainWindow *window, const QString &elf, const QString &folder)
{
    const QString copy = folder + QStringLiteral("/simdemo.elf");
    if (!QFile::exists(copy) && !QFile::copy(elf, copy))
        return nullptr;
    FrmVarMap *map = window->GetFrmVarMap();
    map->SetPathText(copy);
    map->ReloadModelFile();
    return map;
}

inline void AddSimSymbols(MainWindow *window)
{
    for (const SimSymbol &symbol : CSimFirmware::Symbols()) {
        if (!symbol.name.contains(QLatin1Char('.')))
            window->GetFrmVarSet()->AddVarItem(SimSymbolItem(symbol));
    }
    VarHandle::instance()->ReloadVars();
}
