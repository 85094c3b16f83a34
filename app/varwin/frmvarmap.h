#pragma once

#include "mywidget.h"
#include "varinfolist.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class CVarFilterBox;
class MyLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TreeVarMap;
class VarDef;
struct VarItemInfo;

// The code-variables form (form type 2): the firmware's variables from its debug information
// (".axf", ".out", ".elf"), from a linker map (".map") or from the output a Keil project
// (".uvproj", ".uvprojx") names, shown in its TreeVarMap. It remembers the model file's size
// and time so that the main window notices a rebuilt firmware, keeps user descriptions per
// variable name across reloads, and gives the file's path relative to the project folder for
// the project file. The file is read synchronously on the GUI thread.
//
// A firmware has some ten thousand globals and many times as many members, so the tree shows
// the globals at once and builds the items of a global's members when they are first needed:
// when the global is expanded, when the form's variables are collected or listed, and before
// a filter or the tree's context menu acts. GUI thread only.
class FrmVarMap : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmVarMap(QWidget *parent = nullptr);
    ~FrmVarMap() override;

    // Empties the tree, the path and filter boxes and the saved descriptions; the recorded
    // file attributes stay.
    void ClearVars();
    // Appends new records of the tree's variables, parents before members; the caller owns
    // them.
    void CollectVars(QList<VarDef *> &vars) const;
    // Appends new item records of every leaf; the caller owns them. Returns how many.
    int GetVarItems(QList<VarItemInfo *> &items) const;
    // Builds the items of every member not built yet.
    void EnsureAllItems() const;
    // Builds the member items of that top-level item when they are not built yet.
    void EnsureMembers(QTreeWidgetItem *item) const;
    // Text of a column of the loaded variable at that index, as its item shows it: the last
    // component of the name in column 0 (a global has but one), the saved description or the
    // name in column 1, then the reader's fields.
    QString ModelText(int index, int column) const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);

    // The path box's raw text.
    QString GetPathText() const;
    void SetPathText(const QString &path);
    // The model file: "" for an empty path box; the text itself when a file exists there;
    // else a text beginning with "." is taken relative to the project folder.
    QString GetModelFilePath() const;
    // The file-name part of GetModelFilePath.
    QString GetModelFileName() const;
    // The path for the project file: the file's canonical path, with the project folder at
    // its start replaced by "."; unchanged when the file lies elsewhere or there is no
    // project on disk.
    QString GetRelativePath() const;

    // A user description kept for a variable name across reloads.
    void SetVarDesc(const QString &name, const QString &desc);
    // The saved description of the name, else the name itself.
    QString GetVarDesc(const QString &name) const;

    // True when a recorded model file exists and its size or time differs from the recorded
    // ones.
    bool IsModelFileChanged() const;
    // Records the file's size (64 bits) and last-modified time; a missing file records
    // nothing.
    void RecordFileAttrib(const QString &path);
    // Loads the current model file again, reloads the engine and the value windows.
    void ReloadModelFile();

    // Why the last load of debug information failed, as the reader said; "" after a load
    // that succeeded or read no debug information.
    QString LastError() const { return m_lastError; }

    // The model file a Keil project names: its folder, then the last <OutputDirectory> and
    // <OutputName> in the file, with ".axf"; "" when the file cannot be read or names no
    // output.
    static QString KeilOutputPath(const QString &projectPath);

    TreeVarMap *Tree() const { return m_tree; }

    void RetranslateUi() override;

public slots:
    // Loads the file (the path box's file for an empty path), then records its attributes,
    // reloads the engine when asked, refreshes the value windows, and when asked offers a new
    // project for a different model file.
    void slotMapFileSelected(const QString &path, bool askNewProject, bool reloadEngine);
    void on_btnSel_clicked();
    void on_btnClear_clicked();
    void editFilter_textChanged(const QString &text);
    void editPath_returnPressed();
    void editPath_fileDragged(const QString &path);

private:
    // The reader's variables into the tree and its enumerations into g_enumHandle; false
    // (with m_lastError) when the reader refused the file.
    bool ParseModelFile(const QString &path);
    void ParseMapFile(const QString &path);
    void AskNewProject(const QString &oldText, const QString &newText);
    // ClearTree, and the members waiting to be built are forgotten.
    void ClearTreeItems();
    // The 11 item texts of one variable of the debug information.
    QStringList ModelTexts(const VarInfo &info) const;
    // The canonical folder of the project file with "/" separators, without a trailing "/";
    // "" while the project file is not on disk.
    static QString ProjectFolder();
    void ApplyFilter();

    CVarFilterBox *m_filter = nullptr;
    TreeVarMap *m_tree = nullptr;
    MyLineEdit *m_editPath = nullptr;
    QPushButton *m_btnSel = nullptr;

    // Size and time of the model file when it was last recorded; m_fileRecorded is false
    // until a file was found there.
    qint64 m_fileSize = 0;
    QDateTime m_fileTime;
    bool m_fileRecorded = false;
    QMap<QString, QString> m_descMap;
    // The variables of the loaded debug information. The members of a top-level item whose
    // items are not built yet form a chain through m_nextMember, from the first to the last
    // index kept for the item in m_pendingMembers; -1 ends a chain.
    VarInfoList m_vars;
    mutable QHash<QTreeWidgetItem *, QPair<int, int>> m_pendingMembers;
    QVector<int> m_nextMember;
    mutable bool m_columnsComplete = true;
    QString m_lastError;
};
