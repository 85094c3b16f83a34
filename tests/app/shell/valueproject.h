#pragma once

#include "cprojectfile.h"
#include "cprojectwriter.h"
#include "formtype.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

// A small project file at path of one shown value window with that title; its folder is made
// when missing. Answers the path, or an empty text when the file could not be saved.
inline QString WriteValueProject(const QString &path, const QString &valueTitle)
{
    ProjectData project;
    ProjectForm form;
    form.type = FORM_VALUE;
    form.title = valueTitle;
    form.page = 0;
    form.visible = true;
    project.forms << form;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr) ? path : QString();
}
