#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QHeaderView;

// The header texts of the watch layout (VarViewColumn) shared by the watch table and the watch
// tree, and the hidden columns of a watch view as the project file keeps them.

// The twelve header texts in the current language.
QStringList WatchHeaderTexts();
// The hidden columns as column numbers joined by ",", so that a project keeps them whatever
// the language it is opened in.
QString WatchHiddenColumns(const QHeaderView *header);
// Hides exactly the columns named in text and shows the others. A name is a column number or,
// as older projects stored it, a header text in Chinese or English; names that are neither
// are passed over.
void SetWatchHiddenColumns(QHeaderView *header, const QString &text);
// Of every column, whether SetWatchHiddenColumns hides it for the text.
QVector<bool> WatchHiddenOf(const QString &text);
// The hidden columns as WatchHiddenColumns gives them.
QString WatchHiddenText(const QVector<bool> &hidden);
