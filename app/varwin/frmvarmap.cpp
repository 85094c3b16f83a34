#include "frmvarmap.h"

#include "enumsources.h"
#include "formtype.h"
#include "functool.h"
#include "imainwindowhost.h"
#include "mylineedit.h"
#include "prompter.h"
#include "symreader.h"
#include "traymessagedlg.h"
#include "treevarmap.h"
#include "uihelpers.h"
#include "varhandle.h"
#include "varinfolist.h"
#include "modelvaritem.h"
#include "varfilterbox.h"
#include "varpathbatch.h"
#include "vartreefunc.h"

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

#include <vector>

namespace {

QString Slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The text of one XML element on a line, its tags removed.
QString ElementText(const QString &line, const QString &tag)
{
    QString text = line.trimmed();
    text.remove(QLatin1Char('<') + tag + QLatin1Char('>'));
    text.remove(QLatin1String("</") + tag + QLatin1Char('>'));
    return text;
}

// Where the first "." or "->" of a variable name begins; -1 for a name without members.
int FirstSeparator(const QString &name)
{
    const int size = name.size();
    const QChar *text = name.constData();
    for (int i = 0; i < size; ++i) {
        if (text[i] == QLatin1Char('.'))
            return i;
        if (text[i] == QLatin1Char('-') && i + 1 < size && text[i + 1] == QLatin1Char('>'))
            return i;
    }
    return -1;
}

// "/..." or a drive letter: a folder that does not count from the project's one.
bool IsAbsoluteFolder(const QString &folder)
{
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
    m_tree->headerItem()->setIcon(VAR_COL_DESC, QIcon(QStringLiteral(":/images/editable2.png")));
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
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { EnsureMembers(item); });
    connect(m_tree, &TreeVarMap::MembersNeeded, this, [this](const QList<QTreeWidgetItem *> &items) {
        for (QTreeWidgetItem *item : items)
            EnsureMembers(item);
    });

    RetranslateUi();
}

FrmVarMap::~FrmVarMap()
{
    // The items read the variables, so they go first.
    ClearTreeItems();
}

void FrmVarMap::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    m_filter->Retranslate("FrmVarMap");
    m_editPath->setPlaceholderText(tr("请选择axf/out/elf/uvproj(x)的路径"));
    m_btnSel->setText(QString());
    m_btnSel->setToolTip(tr("选择axf/out/elf/uvproj(x)"));
}

void FrmVarMap::ClearTreeItems()
{
    m_pendingMembers.clear();
    m_tree->ClearTree();
    m_vars.clear();
    m_nextMember.clear();
    m_columnsComplete = true;
}

void FrmVarMap::ClearVars()
{
    ClearTreeItems();
    m_editPath->clear();
    m_filter->Clear();
    m_descMap.clear();
}

void FrmVarMap::CollectVars(QList<VarDef *> &vars) const
{
    EnsureAllItems();
    m_tree->CollectVars(vars);
}

int FrmVarMap::GetVarItems(QList<VarItemInfo *> &items) const
{
    EnsureAllItems();
    return m_tree->GetVarItems(items);
}

void FrmVarMap::EnsureAllItems() const
{
    while (!m_pendingMembers.isEmpty())
        EnsureMembers(m_pendingMembers.cbegin().key());
    if (m_columnsComplete)
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (item->type() == ModelVarItem::ItemType)
            static_cast<ModelVarItem *>(item)->EnsureColumns();
    }
    m_columnsComplete = true;
}

void FrmVarMap::EnsureMembers(QTreeWidgetItem *item) const
{
    const auto it = m_pendingMembers.find(item);
    if (it == m_pendingMembers.end())
        return;
    int index = it->first;
    m_pendingMembers.erase(it);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    CVarPathBatch batch(m_tree, item);
    for (; index >= 0; index = m_nextMember.at(index))
        batch.Add(ModelTexts(m_vars.at(index)));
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
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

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
    if (!path.isEmpty() && info.isFile())
        path = Slashed(info.canonicalFilePath());
    const QString folder = ProjectFolder();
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
    return it == m_descMap.cend() ? name : it.value();
}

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
    return info.size() != m_fileSize || info.lastModified() != m_fileTime;
}

void FrmVarMap::RecordFileAttrib(const QString &path)
{
    const QFileInfo info(path);
    m_fileRecorded = !path.isEmpty() && info.isFile();
    m_fileSize = m_fileRecorded ? info.size() : 0;
    m_fileTime = m_fileRecorded ? info.lastModified() : QDateTime();
}

void FrmVarMap::ReloadModelFile()
{
    slotMapFileSelected(QString(), false, true);
}

QString FrmVarMap::KeilOutputPath(const QString &projectPath)
{
    const QFileInfo info(projectPath);
    QFile file(projectPath);
    if (projectPath.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    QString folder = Slashed(info.absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    const QString directoryTag = QStringLiteral("OutputDirectory");
    const QString nameTag = QStringLiteral("OutputName");
    QString directory;
    QString name;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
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
    if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    if (IsAbsoluteFolder(directory))
        return directory + name + QLatin1String(".axf");
    return folder + directory + name + QLatin1String(".axf");
}

void FrmVarMap::slotMapFileSelected(const QString &path, bool askNewProject, bool reloadEngine)
{
    ClearTreeItems();
    const QString oldText = m_editPath->text();
    const QString target = path.isEmpty() ? GetModelFilePath() : path;
    if (target.isEmpty() || !FuncTool::CheckRegularFile(target, &m_lastError))
        return;

    m_lastError.clear();
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("map")) {
        m_editPath->setText(target);
        ParseMapFile(GetModelFilePath());
    } else if (suffix == QLatin1String("axf") || suffix == QLatin1String("out")
               || suffix == QLatin1String("elf")) {
        m_editPath->setText(target);
        ParseModelFile(GetModelFilePath());
    } else if (suffix == QLatin1String("uvproj") || suffix == QLatin1String("uvprojx")) {
        const QString output = KeilOutputPath(target);
        if (output.isEmpty())
            return;
        m_editPath->setText(output);
        ParseModelFile(GetModelFilePath());
    } else {
        TrayMessageDlg::showTip(tr("提示"),
                                tr("请选择axf/out/elf/uvproj(x)。\naxf未选择时仅RTT和自定义变量可用。"),
                                TrayMessageDlg::TipUpdate, true);
        return;
    }

    RecordFileAttrib(GetModelFilePath());
    if (reloadEngine)
        VarHandle::instance()->ReloadVars();
    if (g_mainWindow)
        g_mainWindow->ReloadValueWindows();
    if (askNewProject)
        AskNewProject(oldText, m_editPath->text());
}

bool FrmVarMap::ParseModelFile(const QString &path)
{
    ClearTreeItems();
    VarInfoList vars;
    EnumHandle enums;
    QString error;
    {
        SymReader reader;
        if (!reader.DoParse(path, vars, &enums, &error)) {
            m_lastError = error.isEmpty() ? reader.LastError() : error;
            qWarning().noquote() << "FrmVarMap: cannot load" << path << ":" << m_lastError;
            TrayMessageDlg::showTip(tr("提示"), m_lastError, TrayMessageDlg::TipWarning, true);
            return false;
        }
    }
    CEnumSources::ReplaceModelEnums(enums);
    m_vars.swap(vars);

    // The globals become items now; the members of each wait in m_pendingMembers. A name
    // finds its global as addVarPathItem would: the first filled top-level item of its first
    // component, else a path step of its own. While the names come in ascending order a name
    // above every global so far cannot have one, so the lookup table is only built when a name
    // comes out of order. Only the names of the reader's variables and of their array
    // elements (which stand beside their array) are built here: every other record the
    // reader made below a variable belongs to the global of the nearest such record before it.
    QList<QTreeWidgetItem *> items;
    QVector<QPair<QString, QTreeWidgetItem *>> globals;
    QHash<QString, QTreeWidgetItem *> index;
    bool indexed = false;
    QString currentName;
    QTreeWidgetItem *current = nullptr;
    QString highest;
    const auto findGlobal = [&](QStringView key) -> QTreeWidgetItem * {
        if (key.isEmpty())
            return nullptr;
        if (current && key == currentName)
            return current;
        if (globals.isEmpty() || key.compare(highest) > 0)
            return nullptr;
        if (!indexed) {
            index.reserve(globals.size());
            for (const auto &global : qAsConst(globals)) {
                if (!index.contains(global.first))
                    index.insert(global.first, global.second);
            }
            indexed = true;
        }
        return index.value(key.toString());
    };

    m_nextMember.fill(-1, m_vars.size());
    m_columnsComplete = false;
    QTreeWidgetItem *lastGlobal = nullptr;
    QTreeWidgetItem *variableGlobal = nullptr;   // the global of the last named record
    std::vector<bool> named(size_t(m_vars.size()), false);
    QPair<int, int> *lastMembers = nullptr;
    for (int i = 0; i < m_vars.size(); ++i) {
        const int parent = m_vars.Parent(i);
        QTreeWidgetItem *global = nullptr;
        if (parent >= 0 && !(named[size_t(parent)] && m_vars.IsElement(i)))
            global = variableGlobal;
        if (!global) {
            named[size_t(i)] = true;
            const QString name = m_vars.Name(i);
            const int separator = FirstSeparator(name);
            variableGlobal = nullptr;
            if (separator < 0) {
                auto *item = static_cast<ModelVarItem *>(findGlobal(name));
                if (item) {
                    item->SetIndex(i);
                    variableGlobal = item;
                    continue;
                }
                item = new ModelVarItem(this, i);
                items.append(item);
                if (name.isEmpty())
                    continue;
                variableGlobal = item;
                globals.append(qMakePair(name, item));
                if (indexed && !index.contains(name))
                    index.insert(name, item);
                current = item;
                currentName = name;
                if (name.compare(highest) > 0)
                    highest = name;
                continue;
            }
            global = findGlobal(QStringView(name).left(separator));
            if (!global) {
                global = new QTreeWidgetItem;
                items.append(global);
            }
            variableGlobal = global;
        }
        if (global != lastGlobal) {
            lastGlobal = global;
            auto pending = m_pendingMembers.find(global);
            if (pending == m_pendingMembers.end()) {
                pending = m_pendingMembers.insert(global, qMakePair(i, i));
                global->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                lastMembers = &pending.value();
                continue;
            }
            lastMembers = &pending.value();
        }
        m_nextMember[lastMembers->second] = i;
        lastMembers->second = i;
    }
    m_tree->addTopLevelItems(items);
    return true;
}

QString FrmVarMap::ModelText(int index, int column) const
{
    if (index < 0 || index >= m_vars.size())
        return QString();
    switch (column) {
    case VAR_COL_NAME:
        return m_vars.Name(index);
    case VAR_COL_DESC:
        return GetVarDesc(m_vars.Name(index));
    default:
        break;
    }
    const VarInfo info = m_vars.at(index);
    switch (column) {
    case VAR_COL_ADDR:
        return info.addr;
    case VAR_COL_SIZE:
        return info.size;
    case VAR_COL_TYPE:
        return info.type;
    case VAR_COL_LOCATION:
        return info.location;
    default:
        break;
    }
    return column < VAR_COL_FUNCDESC ? ModelTexts(info).at(column) : QString();
}

QStringList FrmVarMap::ModelTexts(const VarInfo &info) const
{
    static const QString yes = QStringLiteral("true");
    static const QString no = QStringLiteral("false");
    QString chain;
    for (int i = 0; i < info.ptrOffsets.size(); ++i) {
        if (i > 0)
            chain += QLatin1Char(',');
        chain += QString::number(info.ptrOffsets.at(i));
    }
    if (info.ptrOffsets.isEmpty() && info.isPtr)
        chain = QString::number(info.ptrOffset);
    return {info.name,
            GetVarDesc(info.name),
            info.addr,
            info.size,
            info.type,
            info.location,
            info.isPtr ? yes : no,
            QString::number(info.ptrOffset),
            chain,
            QString::number(info.bitSize),
            QString::number(info.bitOffset)};
}

void FrmVarMap::ParseMapFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    ClearTreeItems();
    const QLatin1Char space(' ');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList parts = line.split(space, Qt::SkipEmptyParts);
        if (parts.size() != 5 || parts.at(2) != QLatin1String("Data"))
            continue;
        addVarPathItem(m_tree, {parts.at(0), GetVarDesc(parts.at(0)), parts.at(1), parts.at(3),
                                QString(), parts.at(4)});
    }
}

void FrmVarMap::AskNewProject(const QString &oldText, const QString &newText)
{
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
    if (!path.isEmpty())
        slotMapFileSelected(path, true, true);
}

void FrmVarMap::on_btnClear_clicked()
{
    m_filter->Clear();
}

void FrmVarMap::editFilter_textChanged(const QString &)
{
    m_filter->Restart();
}

void FrmVarMap::ApplyFilter()
{
    const QString pattern = m_filter->Edit()->text();
    if (!pattern.isEmpty())
        EnsureAllItems();
    m_tree->FilterItems(pattern);
}

void FrmVarMap::editPath_returnPressed()
{
    slotMapFileSelected(QString(), true, true);
}

void FrmVarMap::editPath_fileDragged(const QString &path)
{
    slotMapFileSelected(path, true, true);
}
