#pragma once

#include "mywidget.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

class CVarFilterBox;
class PointSelTree;
class CVarPathTree;
class CModelVarPrototypes;
class IVarSource;
class MyLineEdit;
class QPushButton;
class TreeVarMap;
class VarDef;
class VarInfoList;
struct VarItemInfo;

// The code-variables form (form type 2): the firmware's variables from its debug information
// (".axf", ".out", ".elf"), from a linker map (".map") or from the output a Keil project
// (".uvproj", ".uvprojx") names, shown in its TreeVarMap. It remembers the model file's size
// and time so that the main window notices a rebuilt firmware, keeps user descriptions per
// variable name across reloads, and gives the file's path relative to the project folder for
// the project file. The file is read synchronously on the GUI thread.
//
// A firmware has some ten thousand globals and many times as many members, so the form keeps
// the reader's records as they are (CModelFileVars) and its tree is a view over them: rows come
// into being as they are shown, a global's members when it is first expanded. The engine and
// the point chooser share the same records: the engine makes a variable into a record only
// when it is asked for it (VarSource). GUI thread only.
class FrmVarMap : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmVarMap(QWidget *parent = nullptr);
    ~FrmVarMap() override;

    // Empties the tree, the path and filter boxes and the saved descriptions; the recorded
    // file attributes stay.
    void ClearVars();
    // Appends new records of every variable of the tree, parents before members; the caller
    // owns them.
    void CollectVars(QList<VarDef *> &vars) const;
    // Appends new item records of every leaf; the caller owns them. Returns how many.
    int GetVarItems(QList<VarItemInfo *> &items) const;
    // The name and description of every leaf whose description is not its name, as the
    // project file keeps them.
    QList<QPair<QString, QString>> GetDescriptions() const;
    // A new source of the tree's variables for the engine, with the texts edited so far; null
    // when nothing is loaded.
    QSharedPointer<IVarSource> VarSource() const;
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

    // A project load (which closes the project before it) keeps the debug information read for
    // the closed project until it is done (DropModelAside): when the new project names the same
    // file and the file is unchanged on disk (size, times, device and inode), its records and
    // enumerations are taken as they were read, with the engine records made from them, instead
    // of reading the file again. A read of another file drops them first.
    void SetModelAside();
    void DropModelAside();

    // Why the last load of debug information failed, as the reader said; "" after a load
    // that succeeded or read no debug information.
    QString LastError() const { return m_lastError; }

    // The model file a Keil project names: its folder, then the last <OutputDirectory> and
    // <OutputName> in the file, with ".axf"; "" when the file cannot be read or names no
    // output.
    static QString KeilOutputPath(const QString &projectPath);

    TreeVarMap *Tree() const { return m_tree; }
    // The tree of the loaded variables, which the point chooser shows too; null when none.
    QSharedPointer<CVarPathTree> PathTree() const;
    // The point chooser's tree, kept here between its dialogs (PointSelDlg), made when first
    // asked for; a dialog gives it back with ReturnPointTree.
    PointSelTree *PointTree();
    void ReturnPointTree(PointSelTree *tree);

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
    // With setEnumsAside, the enumerations of the file before are out of the way while the new
    // one is read, and come back when it is refused.
    bool ParseModelFile(const QString &path, bool setEnumsAside = false);
    void ParseMapFile(const QString &path);
    // The records shown from now on, with the descriptions saved so far.
    void ShowVars(const VarInfoList &vars, int columns);
    void AskNewProject(const QString &oldText, const QString &newText);
    // The canonical folder of the project file with "/" separators, without a trailing "/";
    // "" while the project file is not on disk.
    static QString ProjectFolder();
    void ApplyFilter();

    // The last debug-information file read: its path, what the system told of it just before
    // the read, and its enumerations; the records set aside for a load besides.
    struct FileStamp;
    struct ModelRead;

    CVarFilterBox *m_filter = nullptr;
    TreeVarMap *m_tree = nullptr;
    // The records the engine's sources made from the tree's load and edits (VarSource).
    mutable QSharedPointer<CModelVarPrototypes> m_prototypes;
    MyLineEdit *m_editPath = nullptr;
    QPushButton *m_btnSel = nullptr;

    // Size, time and identity (device and inode, where the system has them) of the model file
    // when it was last recorded; m_fileRecorded is false until a file was found there.
    qint64 m_fileSize = 0;
    QDateTime m_fileTime;
    QPair<quint64, quint64> m_fileId;
    bool m_fileRecorded = false;
    QMap<QString, QString> m_descMap;
    QString m_lastError;
    QPointer<PointSelTree> m_pointTree;
    std::unique_ptr<ModelRead> m_lastRead;
    std::unique_ptr<ModelRead> m_aside;
};
