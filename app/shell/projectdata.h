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
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

// One element of a project file as it was read: its tag, its attributes in file order and its
// content in order, child elements and texts (a text is an entry with an empty tag), and where
// it stands in the file's bytes (from its "<" to past its last ">"; -1 when not known, as in a
// file of another encoding than UTF-8).
struct ProjectElement
{
    QString tag;
    QString text;
    QVector<QPair<QString, QString>> attributes;
    std::vector<ProjectElement> children;
    qint64 sourceBegin = -1;
    qint64 sourceEnd = -1;

    // The element's bytes in text, the file it was read from, as they stand there (its
    // comments, processing instructions, CDATA and whitespace with it); empty when not known.
    QByteArray SourceIn(const QByteArray &text) const
    {
        if (sourceBegin < 0 || sourceEnd <= sourceBegin || sourceEnd > text.size())
            return QByteArray();
        const QByteArray source = text.mid(int(sourceBegin), int(sourceEnd - sourceBegin));
        const QByteArray start = '<' + tag.toUtf8();
        if (!source.startsWith(start) || source.size() <= start.size() || !source.endsWith('>'))
            return QByteArray();
        const char after = source.at(start.size());
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' && after != '\r')
            return QByteArray();
        return source;
    }

    const QString *Find(const QString &name) const
    {
        // Most names differ in length: told apart here without a call (a row is asked for each
        // of its attributes by name).
        const int size = name.size();
        for (const auto &attribute : attributes) {
            if (attribute.first.size() == size && attribute.first == name)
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

// Something of a file the program does not read, kept to be written back as it was read: the
// element's own bytes where they are known, else the element as read.
struct ProjectKept
{
    QByteArray text;
    std::shared_ptr<const ProjectElement> element;
};

using ProjectAttributes = QVector<QPair<QString, QString>>;

// What a file held for one window beyond what the program reads of it: attributes of the
// form element, child elements of kinds the window does not read, and attributes of its rows
// (by the row's tag and name, one list entry per row of that tag and name, in file order).
struct ProjectFormExtras
{
    ProjectAttributes attributes;
    QList<ProjectKept> children;
    QHash<QPair<QString, QString>, QList<ProjectAttributes>> rows;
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
    // unchanged (its bytes as they stood in the file, when known).
    std::shared_ptr<const ProjectElement> kept;
    QByteArray keptText;
    // What the file held beyond what the window reads; null when nothing.
    std::shared_ptr<const ProjectFormExtras> extras;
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
    // Sections of the root this program does not read, in file order; written after forms.
    QList<ProjectKept> keptSections;
};
