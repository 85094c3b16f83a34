/*
 * Loads the variables of a firmware image or a linker map into a tree and offers them to the
 * engine and other windows. Picking, dropping or typing a path and reloading all lead to
 * slotMapFileSelected, which resolves the path, chooses the reader by suffix, records the file's
 * attributes and then has the engine and the value windows reload. The last image read is
 * remembered in m_lastRead; SetModelAside keeps it with its records, and the next ParseModelFile
 * takes it back instead of reading when nothing has changed. Descriptions have to be set before a
 * load, because the records are built with them.
 */
#include "frmvarmap.h"

#include "boundedfilereader.h"
#include "enumhandle.h"
#include "enumsources.h"
#include "formtype.h"
#include "functool.h"
#include "imainwindowhost.h"
#include "mylineedit.h"
#include "pointseltree.h"
#include "prompter.h"
#include "symreader.h"
#include "traymessagedlg.h"
#include "treevarmap.h"
#include "uihelpers.h"
#include "modelvarmodel.h"
#include "modelfilevars.h"
#include "modelvarsource.h"
#include "varfilterbox.h"
#include "varhandle.h"
#include "varinfolist.h"
#include "varpathtree.h"
#include "vartreewidget.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// A Keil project file is some hundred kilobytes.
constexpr qint64 kMaxKeilProjectBytes = 64 << 20;

// Works on its own copy, since replace changes the string in place.
QString Slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The text of one XML element on a line, its tags removed.
QString ElementText(const QString &line, const QString &tag)
{
    // "<OutputName>app</OutputName>" gives "app".
    QString text = line.trimmed();
    text.remove(QLatin1Char('<') + tag + QLatin1Char('>'));
    text.remove(QLatin1String("</") + tag + QLatin1Char('>'));
    return text;
}

// "/..." or a drive letter: a folder that does not count from the project's one.
bool IsAbsoluteFolder(const QString &folder)
{
    // Expects forward slashes, so the folder has to go through Slashed first: "C:/out" matches,
    // while "C:out" does not.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    return folder.startsWith(QLatin1Char('/')) || drive.match(folder).hasMatch();
}

} // namespace

FrmVarMap::FrmVarMap(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_CODE_VARS;
    resize(391, 557);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);

    grid->addItem(new QSpacerItem(159, 25, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_filter = new CVarFilterBox(this, grid, 0, 1, 160, [this](const QString &) { ApplyFilter(); });

    m_tree = new TreeVarMap(this);
    m_tree->setObjectName(QStringLiteral("treeVarMap"));
    m_tree->Model()->setHeaderData(VAR_COL_DESC, Qt::Horizontal, QIcon(QStringLiteral(":/images/editable2.png")),
                                   Qt::DecorationRole);
    m_tree->InstallVarDelegate();
    grid->addWidget(m_tree, 1, 0, 1, 3);

    m_editPath = new MyLineEdit(this);
    m_editPath->setObjectName(QStringLiteral("editPath"));
    grid->addWidget(m_editPath, 2, 0, 1, 2);
    m_btnSel = new QPushButton(this);
    m_btnSel->setObjectName(QStringLiteral("btnSel"));
    m_btnSel->setIcon(QIcon(QStringLiteral(":/images/filebag1.png")));
    grid->addWidget(m_btnSel, 2, 2);
    SetLayoutSpacing(grid, 0);

    connect(m_tree, &TreeVarMap::MapFileSelected, this, &FrmVarMap::slotMapFileSelected);
    connect(m_btnSel, &QPushButton::clicked, this, &FrmVarMap::on_btnSel_clicked);
    connect(m_filter->ClearButton(), &QPushButton::clicked, this, &FrmVarMap::on_btnClear_clicked);
    connect(m_filter->Edit(), &QLineEdit::textChanged, this, &FrmVarMap::editFilter_textChanged);
    connect(m_editPath, &QLineEdit::returnPressed, this, &FrmVarMap::editPath_returnPressed);
    connect(m_editPath, &MyLineEdit::fileDragged, this, &FrmVarMap::editPath_fileDragged);

    RetranslateUi();
}

// What the system tells of a file that a rewrite changes: its size, its modification and
// status-change times to the nanosecond, its device and inode. Unknown (size -1) where it
// tells nothing.
struct FrmVarMap::FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;

    static FileStamp Of(const QString &path);
    bool IsKnown() const { return size >= 0; }
    // Device and inode: a file put in place of another under its name is another file, even
    // with the same size and time.
    QPair<quint64, quint64> Identity() const { return {device, inode}; }
    bool operator==(const FileStamp &other) const
    {
        return size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs
               && device == other.device && inode == other.inode;
    }
};

FrmVarMap::FileStamp FrmVarMap::FileStamp::Of(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    // stat follows a symbolic link, so the stamp describes the file the link points to.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.size = qint64(st.st_size);
        // Seconds and nanoseconds joined into one count: 2 s and 5 ns give 2000000005.
        stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        stamp.device = quint64(st.st_dev);
        stamp.inode = quint64(st.st_ino);
    }
#else
    // The stamp stays unknown here, so ParseModelFile reads the file each time, and the identity
    // is 0/0 on both sides, which leaves IsModelFileChanged to compare size and time.
    Q_UNUSED(path);
#endif
    return stamp;
}

// One successful read of a model file: where it came from, the file's stamp and the enumerations
// found. It serves both as the note of the last read and, with the strong references below filled,
// as the copy set aside.
struct FrmVarMap::ModelRead
{
    QString path;
    FileStamp stamp;
    EnumHandle enums;
    // The records as the tree shows them: not kept alive by the last read, kept by a set-aside.
    QWeakPointer<const CModelFileVars> shown;
    // Filled by SetModelAside only and emptied when ParseModelFile takes the read back. A strong
    // reference in m_lastRead would keep the old records in memory after the tree has let go of
    // them.
    QSharedPointer<const CModelFileVars> vars;
    QSharedPointer<CModelVarPrototypes> prototypes;
};

// Defaulted here, where ModelRead is a complete type, which unique_ptr needs to delete it.
FrmVarMap::~FrmVarMap() = default;

void FrmVarMap::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    m_filter->Retranslate();
    m_editPath->setPlaceholderText(tr("请选择axf/out/elf/uvproj(x)的路径"));
    m_btnSel->setText(QString());
    m_btnSel->setToolTip(tr("选择axf/out/elf/uvproj(x)"));
}

// Empties the form but leaves m_aside alone, so a read set aside before this call can still be
// taken back by the next load.
void FrmVarMap::ClearVars()
{
    m_lastRead.reset();
    m_tree->ClearTree();
    m_editPath->clear();
    m_filter->Clear();
    m_descMap.clear();
    m_prototypes.reset();
}

void FrmVarMap::CollectVars(QList<VarDef *> &vars) const
{
    m_tree->CollectVars(vars);
}

int FrmVarMap::GetVarItems(QList<VarItemInfo *> &items) const
{
    return m_tree->GetVarItems(items);
}

QList<QPair<QString, QString>> FrmVarMap::GetDescriptions() const
{
    return m_tree->EditedDescriptions();
}

QSharedPointer<CVarPathTree> FrmVarMap::PathTree() const
{
    return m_tree->PathTree();
}

// Makes the tree on the first call and returns the same one afterwards. It starts as a hidden
// child of this form.
PointSelTree *FrmVarMap::PointTree()
{
    if (!m_pointTree) {
        m_pointTree = new PointSelTree(this);
        m_pointTree->setObjectName(QStringLiteral("treePoint"));
        m_pointTree->hide();
    }
    return m_pointTree;
}

void FrmVarMap::ReturnPointTree(PointSelTree *tree)
{
    // Qt deletes children together with their parent, so the tree has to come back to this form
    // before the dialog is destroyed.
    tree->setParent(this);
    tree->hide();
    // Its rows go with the dialog: what the tree keeps is the room they took.
    tree->ResetView();
}

// Null while no tree is loaded. Otherwise the source is a new object on each call, built from the
// records and the descriptions edited so far.
QSharedPointer<IVarSource> FrmVarMap::VarSource() const
{
    const QSharedPointer<CVarPathTree> tree = m_tree->PathTree();
    if (!tree)
        return {};
    const QSharedPointer<const CModelFileVars> vars = tree->SharedVars();
    const QHash<int, QStringList> edits = tree->Edits();
    // The prototypes are shared between calls as long as the records and the edits are the same; a
    // change in either makes a new set.
    if (!m_prototypes || !m_prototypes->IsFor(vars, edits))
        m_prototypes = QSharedPointer<CModelVarPrototypes>::create(vars, edits);
    return QSharedPointer<IVarSource>(new CModelVarSource(vars, edits, m_prototypes));
}

QString FrmVarMap::GetColumnWidths() const
{
    return m_tree->GetColumnWidths();
}

void FrmVarMap::SetColumnWidths(const QString &text)
{
    m_tree->SetColumnWidths(text);
}

QString FrmVarMap::GetPathText() const
{
    return m_editPath->text();
}

void FrmVarMap::SetPathText(const QString &path)
{
    m_editPath->setText(path);
}

// The folder of the saved project, with forward slashes and symbolic links resolved. Empty without
// a main window, without a project path, or when the project file does not exist.
QString FrmVarMap::ProjectFolder()
{
    if (!g_mainWindow)
        return QString();
    const QString project = g_mainWindow->GetProjPath();
    if (project.isEmpty())
        return QString();
    const QFileInfo info(project);
    if (!info.isFile())
        return QString();
    QString folder = Slashed(QFileInfo(info.canonicalFilePath()).absolutePath());
    // No slash is left at the end, because callers append a rest that brings its own; the root "/"
    // alone is kept.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// An existing file is taken as the text stands. Otherwise a text that begins with "." counts from
// the project folder: with the project in "/work/p", "./out/app.axf" becomes
// "/work/p/out/app.axf". The result need not exist, so callers check it.
QString FrmVarMap::GetModelFilePath() const
{
    const QString text = m_editPath->text();
    if (text.isEmpty() || QFileInfo(text).isFile())
        return text;
    const QString folder = ProjectFolder();
    if (!text.startsWith(QLatin1Char('.')) || folder.isEmpty())
        return text;
    return folder + text.mid(1);
}

QString FrmVarMap::GetModelFileName() const
{
    return QFileInfo(GetModelFilePath()).fileName();
}

QString FrmVarMap::GetRelativePath() const
{
    QString path = Slashed(m_editPath->text());
    const QFileInfo info(path);
    // ProjectFolder is canonical, so the file's path has to be canonical too, or a path through a
    // symbolic link would not match it.
    if (!path.isEmpty() && info.isFile())
        path = Slashed(info.canonicalFilePath());
    const QString folder = ProjectFolder();
    // The reverse of GetModelFilePath: "/work/p/out/app.axf" under "/work/p" becomes
    // "./out/app.axf".
    if (!folder.isEmpty() && path.startsWith(folder))
        return QLatin1Char('.') + path.mid(folder.size());
    return path;
}

void FrmVarMap::SetVarDesc(const QString &name, const QString &desc)
{
    m_descMap.insert(name, desc);
}

QString FrmVarMap::GetVarDesc(const QString &name) const
{
    const auto it = m_descMap.constFind(name);
    // A variable without a stored description is described by its own name.
    return it == m_descMap.cend() ? name : it.value();
}

// Compares the file with what RecordFileAttrib noted at the last load. A file that is not there at
// the moment, as may happen during a rebuild, does not count as changed; the answer turns true
// once a different one is in place.
bool FrmVarMap::IsModelFileChanged() const
{
    if (!m_fileRecorded)
        return false;
    const QString path = GetModelFilePath();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.size() != m_fileSize || info.lastModified() != m_fileTime
           || FileStamp::Of(path).Identity() != m_fileId;
}

void FrmVarMap::RecordFileAttrib(const QString &path)
{
    const QFileInfo info(path);
    m_fileRecorded = !path.isEmpty() && info.isFile();
    m_fileSize = m_fileRecorded ? info.size() : 0;
    m_fileTime = m_fileRecorded ? info.lastModified() : QDateTime();
    m_fileId = m_fileRecorded ? FileStamp::Of(path).Identity() : QPair<quint64, quint64>();
}

void FrmVarMap::ReloadModelFile()
{
    // The empty path makes the slot take the file named in the path field.
    slotMapFileSelected(QString(), false, true);
}

// Finds the image a Keil project builds by scanning its lines for two elements, without an XML
// parser. A project in "/p" with the directory "./Objects/" and the name "app" gives
// "/p/Objects/app.axf". Empty when the project cannot be read or has no output name.
QString FrmVarMap::KeilOutputPath(const QString &projectPath)
{
    const QFileInfo info(projectPath);
    QByteArray text;
    if (projectPath.isEmpty() || !CBoundedFileReader::ReadFile(projectPath, kMaxKeilProjectBytes, text, nullptr))
        return QString();
    QString folder = Slashed(info.absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    const QString directoryTag = QStringLiteral("OutputDirectory");
    const QString nameTag = QStringLiteral("OutputName");
    QString directory;
    QString name;
    // Later matches overwrite earlier ones, so in a project with several targets the last one
    // counts.
    for (const QByteArray &bytes : text.split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        if (line.contains(QLatin1Char('<') + directoryTag + QLatin1Char('>'))) {
            directory = Slashed(ElementText(line, directoryTag));
            if (directory.startsWith(QLatin1String("./")))
                directory.remove(0, 2);
        } else if (line.contains(QLatin1Char('<') + nameTag + QLatin1Char('>'))) {
            name = ElementText(line, nameTag);
        }
    }
    if (name.isEmpty())
        return QString();
    // An empty directory has to stay empty: with a slash added it would pass for an absolute
    // folder and the image would be sought in the root instead of beside the project.
    if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    if (IsAbsoluteFolder(directory))
        return directory + name + QLatin1String(".axf");
    return folder + directory + name + QLatin1String(".axf");
}

void FrmVarMap::slotMapFileSelected(const QString &path, bool askNewProject, bool reloadEngine)
{
    // Asked before ClearTree, since afterwards it could no longer tell a first load from a later
    // one.
    const bool replacing = !m_tree->PathTree().isNull();
    m_tree->ClearTree();
    // Kept for AskNewProject, because the branches below overwrite the field.
    const QString oldText = m_editPath->text();
    const QString target = path.isEmpty() ? GetModelFilePath() : path;
    // A target refused here leaves the tree cleared but the path field and the engine's records as
    // they were.
    if (target.isEmpty() || !FuncTool::CheckRegularFile(target, &m_lastError))
        return;

    m_lastError.clear();
    // The engine, which reloads afterwards, lets go of its records (and the enumerations go
    // aside) before the new file is read: the reader's memory for the new file then comes out
    // of theirs instead of lying beside them, and loading a file again leaves the program no
    // larger than the first time.
    const bool releaseOld = replacing && reloadEngine;
    // Called in each branch only after the path is accepted, so an unknown suffix or a Keil
    // project without an output name does not cost the engine its records.
    const auto dropOld = [releaseOld] {
        if (releaseOld)
            VarHandle::instance()->ReleaseVars();
    };
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("map")) {
        m_editPath->setText(target);
        dropOld();
        ParseMapFile(GetModelFilePath());
    } else if (suffix == QLatin1String("axf") || suffix == QLatin1String("out")
               || suffix == QLatin1String("elf")) {
        m_editPath->setText(target);
        dropOld();
        ParseModelFile(GetModelFilePath(), releaseOld);
    } else if (suffix == QLatin1String("uvproj") || suffix == QLatin1String("uvprojx")) {
        const QString output = KeilOutputPath(target);
        if (output.isEmpty())
            return;
        // The field takes the image's path, not the project's, so a later reload goes straight to
        // the image.
        m_editPath->setText(output);
        dropOld();
        ParseModelFile(GetModelFilePath(), releaseOld);
    } else {
        TrayMessageDlg::showTip(tr("提示"),
                                tr("请选择axf/out/elf/uvproj(x)。\naxf未选择时仅RTT和自定义变量可用。"),
                                TrayMessageDlg::TipUpdate, true);
        return;
    }

    // Reached after a failed read too. The engine may have released its records by then, so it has
    // to reload in either case; after a failure it finds an empty tree.
    RecordFileAttrib(GetModelFilePath());
    if (reloadEngine)
        VarHandle::instance()->ReloadVars();
    if (g_mainWindow)
        g_mainWindow->ReloadValueWindows();
#ifdef __GLIBC__
    // The previous load's records are gone now (the engine let go of them in its reload): what
    // they took goes back to the system, so that loading the firmware again does not leave the
    // program larger each time. A first load frees nothing worth the trim's time.
    if (replacing)
        malloc_trim(0);
#endif
    if (askNewProject)
        AskNewProject(oldText, m_editPath->text());
}

// Keeps the last read for the next load, for instance across ClearVars. The strong reference taken
// here holds the records once the tree is cleared.
void FrmVarMap::SetModelAside()
{
    m_aside.reset();
    const QSharedPointer<CVarPathTree> tree = m_tree->PathTree();
    // Only what the tree shows of the last read: a linker map or nothing leaves nothing aside.
    if (!m_lastRead || !tree || tree->SharedVars() != m_lastRead->shown.toStrongRef())
        return;
    m_aside.reset(new ModelRead(*m_lastRead));
    m_aside->vars = tree->SharedVars();
    m_aside->prototypes = m_prototypes;
}

void FrmVarMap::DropModelAside()
{
    m_aside.reset();
}

// Loads an image into the tree, from the read set aside when that still fits, otherwise from the
// file. On failure the tree is empty, the reason is in m_lastError and in a tray message, and the
// result is false.
bool FrmVarMap::ParseModelFile(const QString &path, bool setEnumsAside)
{
    m_tree->ClearTree();
    // Taken before the read: if the file is rewritten meanwhile, its later stamp differs and the
    // outdated records are not taken back.
    const FileStamp stamp = FileStamp::Of(path);
    // Moved out of the member, so a read set aside serves one load at most, whether it fits or
    // not.
    std::unique_ptr<ModelRead> aside = std::move(m_aside);
    // The stamp proves the same file, and the descriptions must match as well because they are
    // part of the records.
    if (aside && stamp.IsKnown() && aside->path == path && aside->stamp == stamp
        && aside->vars->Descs() == m_descMap) {
        CEnumSources::ReplaceModelEnums(aside->enums);
        m_tree->SetTree(QSharedPointer<CVarPathTree>::create(aside->vars));
        m_prototypes = aside->prototypes;
        aside->prototypes.reset();
        // From here on this read holds the records only through the weak reference, as after an
        // ordinary load, so they go when their other holders let go.
        aside->vars.reset();
        m_lastRead = std::move(aside);
        return true;
    }
    // What was set aside goes before the file is read, so that the reader's memory comes out
    // of it.
    aside.reset();
    m_lastRead.reset();
    const QByteArray oldEnums = setEnumsAside ? CEnumSources::SetModelEnumsAside() : QByteArray();
    VarInfoList vars;
    EnumHandle enums;
    QString error;
    {
        // The inner scope ends the reader before the tree is built, so the two do not take up
        // memory at the same time.
        SymReader reader;
        if (!reader.DoParse(path, vars, &enums, &error)) {
            if (setEnumsAside)
                CEnumSources::RestoreModelEnums(oldEnums);
            m_lastError = error.isEmpty() ? reader.LastError() : error;
            qWarning().noquote() << "FrmVarMap: cannot load" << path << ":" << m_lastError;
            TrayMessageDlg::showTip(tr("提示"), m_lastError, TrayMessageDlg::TipWarning, true);
            return false;
        }
    }
    CEnumSources::ReplaceModelEnums(enums);
    ShowVars(vars, CModelFileVars::kDebugColumns);
    // The last two members stay empty; SetModelAside fills them in its copy.
    m_lastRead.reset(new ModelRead{path, stamp, enums, m_tree->PathTree()->SharedVars(), {}, {}});
    return true;
}

void FrmVarMap::ShowVars(const VarInfoList &vars, int columns)
{
    m_tree->SetTree(QSharedPointer<CVarPathTree>::create(
        QSharedPointer<const CModelFileVars>::create(vars, m_descMap, columns)));
}

void FrmVarMap::ParseMapFile(const QString &path)
{
    // A linker map is not remembered as a read, so SetModelAside has nothing to keep after one.
    m_aside.reset();
    m_lastRead.reset();
    QByteArray text;
    if (!CBoundedFileReader::ReadFile(path, SymReader::kMaxFileBytes, text, &m_lastError)) {
        TrayMessageDlg::showTip(tr("提示"), m_lastError, TrayMessageDlg::TipWarning, true);
        return;
    }
    m_tree->ClearTree();
    VarInfoList vars;
    const QLatin1Char space(' ');
    for (const QByteArray &bytes : text.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        const QStringList parts = line.split(space, Qt::SkipEmptyParts);
        // Takes symbol lines such as "g_speed 0x20000010 Data 4 main.o(.data)": name, address,
        // kind, size and location. Lines with more or fewer parts, or of another kind, are passed
        // over.
        if (parts.size() != 5 || parts.at(2) != QLatin1String("Data"))
            continue;
        VarInfo symbol;
        symbol.name = parts.at(0);
        symbol.addr = parts.at(1);
        symbol.size = parts.at(3);
        symbol.location = parts.at(4);
        vars.append(symbol);
    }
    ShowVars(vars, CModelFileVars::kMapColumns);
}

void FrmVarMap::AskNewProject(const QString &oldText, const QString &newText)
{
    // The first file of a form with an empty path field raises no question, nor does loading the
    // same path again.
    if (oldText.isEmpty() || oldText == newText || !g_mainWindow)
        return;
    IMainWindowHost *window = g_mainWindow;
    if (Prompter().Question(window->Widget(), tr("提示"),
                            tr("您选择了不同的模型文件，是否需要新建配置工程?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    QString start;
    const QFileInfo model(GetModelFilePath());
    if (model.isFile()) {
        const QString folder = Slashed(model.absolutePath());
        // Starts one level above the image's folder: for "/work/p/out/app.axf" the dialog is
        // offered "/work/p".
        start = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    }
    // Saving under a new name makes that file the main window's current project.
    if (window->SaveProjAs(start).isEmpty())
        return;
    window->UpdateWindowTitle();
    window->AddRecentProj();
    window->updateRecentFileActions();
}

void FrmVarMap::on_btnSel_clicked()
{
    const QString path = Prompter().GetOpenFileName(this, tr("选择axf/map/out文件"), QString(),
                                                    tr("Files (*.axf *.map *.out *.elf)"));
    // A cancelled dialog gives an empty path, which the slot would take as a request to load the
    // file in the path field.
    if (!path.isEmpty())
        slotMapFileSelected(path, true, true);
}

void FrmVarMap::on_btnClear_clicked()
{
    m_filter->Clear();
}

void FrmVarMap::editFilter_textChanged(const QString &)
{
    // Filtering is left to the callback the constructor gave to the filter box, which calls
    // ApplyFilter; that reads the text from the edit.
    m_filter->Restart();
}

void FrmVarMap::ApplyFilter()
{
    m_tree->FilterItems(m_filter->Edit()->text());
}

void FrmVarMap::editPath_returnPressed()
{
    slotMapFileSelected(QString(), true, true);
}

void FrmVarMap::editPath_fileDragged(const QString &path)
{
    slotMapFileSelected(path, true, true);
}
