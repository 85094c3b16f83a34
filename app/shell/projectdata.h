#pragma once

#include "consoleparam.h"
#include "curveinfo.h"
#include "globalparams.h"
#include "graphparam.h"
#include "paramrowinfo.h"
#include "recorderparam.h"
#include "rttvarrow.h"
#include "tabpageinfo.h"
#include "triggerparam.h"
#include "varitem.h"
#include "xfilterparam.h"
#include "xscrollparam.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

// One element of a project file as it was read: its tag, its attributes in file order and its
// content in order, child elements and texts (a text is an entry with an empty tag).
struct ProjectElement
{
    QString tag;
    QString text;
    QVector<QPair<QString, QString>> attributes;
    std::vector<ProjectElement> children;

    const QString *Find(const QString &name) const
    {
        for (const auto &attribute : attributes) {
            if (attribute.first == name)
                return &attribute.second;
        }
        return nullptr;
    }
    bool HasAttribute(const QString &name) const { return Find(name) != nullptr; }
    QString Attribute(const QString &name) const
    {
        const QString *value = Find(name);
        return value ? *value : QString();
    }
};

// One slot of a dynamic-RTT page.
struct ProjectDynSlot
{
    QString name;
    bool enabled = true;
    int type = 0xff; // 0xff: as the variable is
};

struct ProjectDynPage
{
    QString title;
    QList<ProjectDynSlot> entries;
};

// One window of a project: the attributes every form carries and the settings of its kind.
// Only the fields of the form's type are meaningful.
struct ProjectForm
{
    int type = 0;
    QString title;
    int page = -1;
    bool floating = false;
    bool visible = false;

    QString columnWidths; // "lv-width"
    QString hiddenColumns; // "lv-hidden" (value windows)
    QString chip;          // register variables: the chip model name; registers: the chip code
    QString mapFile;       // code variables

    QList<VarItemInfo> customVars;               // custom variables
    QList<QPair<QString, QString>> descriptions; // code variables: name, user description
    ConsoleParam console;                        // console
    GraphParam graph;                            // RTT data, curve, trigger and recorder windows
    XScrollParam scroll;                         // RTT data and curve windows
    XFilterParam filter;                         // curve windows
    QList<RttVarRow> rows;                       // value windows and the RTT data window
    QList<CurveInfo> curves;                     // curve windows
    QList<ParamRowInfo> params;                  // parameter windows and the motor panel
    TriggerParam trigger;                        // trigger windows

    RecorderParam recorder;                      // recorder windows

    // RTT data window: the pages (each filled up to its slot count when read), the active page
    // (-1 when none was marked), the flat names of the older layout, the sample divider
    // (0 when not stored) and the check mode.
    QList<ProjectDynPage> dynPages;
    int dynActivePage = -1;
    QStringList dynFlatNames;
    int dynDivider = 0;
    int dynCrcMode = 0;

    // A form of a kind this program has no window for: the element as read, written back
    // unchanged.
    std::shared_ptr<const ProjectElement> kept;
};

// The whole content of a project file.
struct ProjectData
{
    QString appVersion;
    GlobalParams params;
    QByteArray geometry; // the main window's saved geometry
    QByteArray state;    // the main window's dock state (version 0)
    bool hasTabs = false; // a tabs section was read
    TabPagesState tabs;
    QList<ProjectForm> forms;
};
