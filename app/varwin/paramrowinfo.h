#pragma once

#include <QString>

// One row of the writer or of the motor panel's parameter table as the project file and the
// MCP tools take it. The collecting operation creates the records with new; the caller deletes
// them.
struct ParamRowInfo
{
    QString name;
    QString desc;
    double lower = 0.0;
    double upper = 100.0;
    double step = 0.01;
    QString color;
};
