#pragma once

#include "projectdata.h"

#include <QByteArray>

// Turns a project into the text of its file: UTF-8 XML, four spaces per level, the root
// "orvane" with appVersion "v1.5.0" and the sections params, layouts, tabs and forms; the
// forms in list order. Condition operators are written in the language in force.
class CProjectWriter
{
public:
    enum Layout {
        Full,
        // The custom variables without their empty fields, which a reader takes as empty all
        // the same: the smaller text a recovery file falls back to.
        Compact,
    };

    static QByteArray Write(const ProjectData &project, Layout layout = Full);
    // The version every written file carries.
    static QString AppVersion();
};
