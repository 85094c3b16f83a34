#pragma once

#include <QString>
#include <QStringList>

class CModelFileVars;
class QTreeWidget;
class QTreeWidgetItem;
class VarDef;

// Builds or finds the tree path of the full variable name in fields[0] and fills its last
// item from the fields. The name's components are separated by "." and "->" (an index such
// as [3] stays in its component); each is looked up by its column-0 text among the children
// of the previous one, the first match taken, a new item appended when none matches. Path
// steps that are created get no texts and are never matched, so a member added before its
// parent hangs under an empty item of its own. The last item shows the last component in
// column 0 and keeps the full name, "->" included, as its user-role data. A PointTreeWidget
// fills it through setVarItemColumns, any other tree takes the texts as they are. Returns the
// filled item; null for an empty list.
QTreeWidgetItem *addVarPathItem(QTreeWidget *tree, const QStringList &fields);

// The full variable name of a tree item (its user-role data of column 0); "" for a path step.
QString ItemVarName(const QTreeWidgetItem *item);

// A new record of a variable tree item's texts: the full name, then the texts of columns 1 on
// (VarTreeColumn), as many as the item has; the fields of columns it does not have keep their
// defaults. Null when the name, address or length makes no valid record (VarDef::Init).
VarDef *CreateVarFromTexts(const QStringList &texts);

// The record CreateVarFromTexts makes of a model file's record texts (CModelFileVars::
// RecordTexts), made from the record's fields without that list of texts being made and read.
VarDef *CreateVarFromRecord(const CModelFileVars &vars, int record);

// Posts EVENT_VAR_SET_CHANGE to the variable engine: the forms call it after they changed
// their variable set.
void NotifySetChange();

// The drag-and-drop text of variables (VarDragText): full names joined by "$".
QString MakeVarDragText(const QStringList &names);
// The names of a VarDragText, empty parts left out.
QStringList SplitVarDragText(const QString &text);
