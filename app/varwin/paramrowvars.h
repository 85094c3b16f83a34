#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class VarDef;

// The engine side of the writer's and the motor panel's rows, named by their variables.

// For each name, the variable of that name among the candidates (VarHandle::PickVar): read
// continuously from now on, given the display type of its C type and a 500 ms interval when
// no view set them, and appended to out once.
void CollectParamReadVars(const QStringList &names, const QList<VarDef *> &candidates,
                          QList<VarDef *> &out);

// The value sync: each name the engine knows (VarHandle::FindVar) is read once from the target
// through the current link, its pointer chain resolved first, and turned into a text: the
// number in full precision (ExactNumberText) for a numeric display type, else the variable's
// own formatting. A name the engine does not know, or whose read fails, is left out. Reads in
// the calling (GUI) thread.
QMap<QString, QString> ReadParamValueTexts(const QStringList &names);
