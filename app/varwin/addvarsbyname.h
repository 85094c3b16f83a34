#pragma once

#include <QStringList>

#include <functional>

class QWidget;
class VarDef;

// How the variable views add variables named in a drop or by the point chooser: each name
// the engine knows (VarHandle::FindVar) is handed to add with its record; a name it does not
// know is passed over without a word. The known names that add refused (already shown, or
// not addable) are listed in one information box over parent. The number added.
int AddVarsByName(QWidget *parent, const QStringList &names,
                  const std::function<bool(const QString &name, const VarDef &var)> &add);
