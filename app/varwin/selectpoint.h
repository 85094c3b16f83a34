#pragma once

#include <QString>

class QWidget;

// The point chooser's choice modes. With POINT_LEAVES_ONLY, OK on a node (a row with
// members) is refused with a warning and the dialog stays open; with POINT_ANY_NODE a node
// may be chosen as well as a leaf. A double click chooses leaves only in both modes (on a
// node it expands or collapses it).
enum PointLeafMode {
    POINT_LEAVES_ONLY = 0,
    POINT_ANY_NODE = 1
};

// Runs the point chooser (through the prompter) with name preselected: the chosen full name,
// "null" when the user chose no point, "" when cancelled.
QString SelectPointName(QWidget *parent, const QString &name, int leafMode);
// As SelectPointName; also the chosen point's address and data width texts ("0" and "0" for
// no point). False on Cancel, leaving the outputs untouched.
bool SelectPoint(QWidget *parent, const QString &preName, QString &name, QString &addr,
                 QString &width, int leafMode);
