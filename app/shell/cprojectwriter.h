#pragma once

#include "projectdata.h"

#include <QByteArray>

// Turns a project into the text of its file: UTF-8 XML, four spaces per level, the root
// "orvane" with appVersion "v1.5.0" and the sections params, layouts, tabs and forms; the
// forms in list order. Condition operators are written in the language in force.
class CProjectWriter
{
public:
    static QByteArray Write(const ProjectData &project);
    // The version every written file carries.
    static QString AppVersion();
};
