#pragma once

// The simulated target's top-level variables in the main window's custom-variable tab, as a
// user adds them, for the shell tests that connect to the simulated target program.
#include "frmvarset.h"
#include "mainwindow.h"
#include "simfirmware.h"
#include "varhandle.h"
#include "varitem.h"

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

inline void AddSimSymbols(MainWindow *window)
{
    for (const SimSymbol &symbol : CSimFirmware::Symbols()) {
        if (!symbol.name.contains(QLatin1Char('.')))
            window->GetFrmVarSet()->AddVarItem(SimSymbolItem(symbol));
    }
    VarHandle::instance()->ReloadVars();
}
