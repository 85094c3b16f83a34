/*
 * Clears the base tree's name-editing flag and leaves the rest unchanged.
 */
#include "treevarreg.h"

TreeVarReg::TreeVarReg(QWidget *parent) : VarTreeWidget(parent)
{
    m_nameEditable = 0;
}
