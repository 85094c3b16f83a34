#pragma once

#include "vartreewidget.h"

// The variable tree of the register-variable form: peripherals, registers and bit fields of
// the chosen chip as rows; names cannot be edited.
class TreeVarReg : public VarTreeWidget
{
    Q_OBJECT

public:
    explicit TreeVarReg(QWidget *parent = nullptr);
};
