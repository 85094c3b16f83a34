/*
 * Builds the console form by hand and keeps its settings, its file sync, its menus and the export.
 * The slots copy the widgets' state into members such as m_sendMode, m_encoding and
 * m_syncFilePath, and the code that sends and shows lines reads those members rather than the
 * widgets. The changes to the sync switch or path end in ApplySync, which opens or closes the
 * writer. Settings from a project pass IsSyncAllowed first, whereas a tick or a path entered by
 * the user counts as consent and is remembered in m_confirmedSyncPaths.
 */
#include "frmcmd.h"

#include "formtype.h"
#include "imainwindowhost.h"
#include "mytextedit.h"
#include "prompter.h"
#include "safefilewriter.h"
#include "syncfilewriter.h"
#include "tablevarview.h"
#include "uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The path as it lies on disk, links resolved as far as the path exists.
QString ResolvedPath(const QString &path)
{
    const QFileInfo info(path);
    // Empty when the file does not exist yet, as is usual for a sync file about to be created.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // The folder alone is resolved and the name put back: if /p/link points to /data, the new file
    // /p/link/a.txt becomes /data/a.txt. When the folder is missing too, the absolute path is only
    // cleaned of "." and "..".
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

FrmCmd::FrmCmd(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_RTT_TERMINAL;
    m_syncWriter = new SyncFileWriter(this);
    BuildUi();
    RetranslateUi();

    // The signals are connected after BuildUi and RetranslateUi, so filling the widgets there runs
    // none of the slots.
    connect(m_editSend, &MyTextEdit::sigSend, this, &FrmCmd::on_btnSend_clicked);
    connect(m_btnSend, &QPushButton::clicked, this, &FrmCmd::on_btnSend_clicked);
    connect(m_comboSend, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FrmCmd::on_comboSend_currentIndexChanged);
    // activated comes only from a choice by the user, not from setCurrentText, which is why
    // SetConsoleParam sets m_encoding itself.
    connect(m_comboEncode, QOverload<int>::of(&QComboBox::activated), this,
            &FrmCmd::on_comboEncode_activated);
    connect(m_checkTStamp, &QCheckBox::stateChanged, this, &FrmCmd::on_checkTStamp_stateChanged);
    connect(m_checkSync2File, &QCheckBox::stateChanged, this,
            &FrmCmd::on_checkSync2File_stateChanged);
    connect(m_editSyncFile, &QLineEdit::textChanged, this, &FrmCmd::on_editSyncFile_textChanged);
    connect(m_btnBrowse, &QToolButton::clicked, this, &FrmCmd::on_btnBrowse_clicked);
    connect(m_textBrowser, &QWidget::customContextMenuRequested, this, &FrmCmd::ShowOutputMenu);
    connect(m_editSend, &QWidget::customContextMenuRequested, this, &FrmCmd::ShowInputMenu);
    // Shown as CONSOLE_ERROR, the kind AppendConsoleLine keeps out of the sync file; otherwise a
    // failed write would cause the next one.
    connect(m_syncWriter, &SyncFileWriter::writeError, this,
            [this](const QString &message) { AppendConsoleLine(message, CONSOLE_ERROR); });
    connect(m_syncWriter, &SyncFileWriter::fileOpenFailed, this, [this](const QString &error) {
        Prompter().Warning(DialogParent(), tr("提示"), tr("无法打开同步输出文件: %1").arg(error));
    });
}

FrmCmd::~FrmCmd()
{
    // The file is flushed and closed while the form is still whole.
    delete m_syncWriter;
}

void FrmCmd::BuildUi()
{
    setObjectName(QStringLiteral("FrmCmd"));
    resize(965, 520);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    m_tableView = new TableVarView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->SetOwnerForm(this);
    m_tableView->AddVar(m_channelName, m_channelName, 0, QStringLiteral("Ascii"), QStringLiteral("10"),
                        QString(), QString(), QString());
    m_tableView->hide();

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_textBrowser = new QTextBrowser(m_splitter);
    m_textBrowser->setObjectName(QStringLiteral("textBrowser"));
    // Beyond this many blocks the document drops its oldest ones, so a long session does not make
    // the view grow without end.
    m_textBrowser->document()->setMaximumBlockCount(VIEW_BLOCK_LIMIT);
    // Following a link would make the browser load another document in place of the console's
    // text.
    m_textBrowser->setOpenLinks(false);
    m_textBrowser->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *inputPane = new QWidget(m_splitter);
    auto *inputRow = new QHBoxLayout(inputPane);
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(0);
    m_editSend = new MyTextEdit(inputPane);
    m_editSend->setObjectName(QStringLiteral("editSend"));
    m_editSend->setAcceptRichText(false);
    m_editSend->setContextMenuPolicy(Qt::CustomContextMenu);
    inputRow->addWidget(m_editSend);
    auto *sendColumn = new QVBoxLayout;
    sendColumn->setSpacing(0);
    m_btnSend = new QPushButton(inputPane);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    m_btnSend->setIcon(QIcon(QStringLiteral(":/images/fasong.png")));
    m_btnSend->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    sendColumn->addWidget(m_btnSend);
    m_comboSend = new QComboBox(inputPane);
    m_comboSend->setObjectName(QStringLiteral("comboSend"));
    // The item data is the send mode, 0 for local and 1 for RTT, so the mode does not depend on
    // the translated text. RetranslateUi fills in the texts by index and relies on this order.
    m_comboSend->addItem(QString(), 0);
    m_comboSend->addItem(QString(), 1);
    // As wide as its entries in the language in force, also after a switch.
    m_comboSend->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sendColumn->addWidget(m_comboSend);
    inputRow->addLayout(sendColumn);
    m_splitter->addWidget(m_textBrowser);
    m_splitter->addWidget(inputPane);
    m_splitter->setSizes({800, 200});
    SetSplitterHandle(m_splitter, 1);
    grid->addWidget(m_splitter, 0, 0);

    auto *bottom = new QHBoxLayout;
    m_checkSync2File = new QCheckBox(this);
    m_checkSync2File->setObjectName(QStringLiteral("checkSync2File"));
    bottom->addWidget(m_checkSync2File);
    m_editSyncFile = new QLineEdit(this);
    m_editSyncFile->setObjectName(QStringLiteral("editSyncFile"));
    // Room for a file name whatever the theme's margins; the rest of the row's room too.
    m_editSyncFile->setMinimumWidth(16 * m_editSyncFile->fontMetrics().averageCharWidth());
    bottom->addWidget(m_editSyncFile, 1);
    // A tool button: as narrow as its text in every theme.
    m_btnBrowse = new QToolButton(this);
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    bottom->addWidget(m_btnBrowse);
    m_checkTStamp = new QCheckBox(this);
    m_checkTStamp->setObjectName(QStringLiteral("checkTStamp"));
    bottom->addWidget(m_checkTStamp);
    m_labelEncode = new QLabel(this);
    m_labelEncode->setObjectName(QStringLiteral("label"));
    bottom->addWidget(m_labelEncode);
    m_comboEncode = new QComboBox(this);
    m_comboEncode->setObjectName(QStringLiteral("comboEncode"));
    // Not translated: the text itself is stored in the settings and compared with "GBK" when lines
    // are converted; the other entry means UTF-8.
    m_comboEncode->addItems({QStringLiteral("GBK"), QStringLiteral("UTF8")});
    bottom->addWidget(m_comboEncode);
    grid->addLayout(bottom, 1, 0);

    SetLayoutSpacing(grid, 0);
}

void FrmCmd::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    m_btnSend->setText(tr("发送"));
    m_comboSend->setItemText(0, tr("本地执行"));
    m_comboSend->setItemText(1, tr("下发RTT执行"));
    m_checkSync2File->setText(tr("同步输出到文件"));
    m_btnBrowse->setText(QStringLiteral("..."));
    m_checkTStamp->setText(tr("显示时标"));
    m_labelEncode->setText(tr("中文编码"));
    UpdatePlaceholder();
}

void FrmCmd::UpdatePlaceholder()
{
    if (m_sendMode == 1)
        m_editSend->setPlaceholderText(tr("Enter发送命令. ↑↓历史命令"));
    else
        m_editSend->setPlaceholderText(
            tr("本地命令: read-var <名称...>, read-addr <地址> <字节数>, write-var <名称>=<值>  ↑↓历史命令"));
}

QWidget *FrmCmd::DialogParent()
{
    // Without a main window, or when it has no widget, the form itself is the parent.
    IMainWindowHost *window = g_mainWindow;
    QWidget *widget = window ? window->Widget() : nullptr;
    return widget ? widget : this;
}

// --- Settings ------------------------------------------------------------------------------

void FrmCmd::GetConsoleParam(ConsoleParam &param) const
{
    param.sendMode = m_comboSend->currentData().toInt();
    param.encode = m_comboEncode->currentText();
    param.checkTStamp = m_checkTStamp->isChecked();
    param.sync2File = m_checkSync2File->isChecked();
    param.syncFilePath = m_editSyncFile->text();
}

void FrmCmd::SetConsoleParam(const ConsoleParam &param)
{
    // An empty result means the name is not known; the default of a fresh ConsoleParam then takes
    // its place, and the log quotes at most 40 characters of the bad name.
    QString encoding = ConsoleParam::KnownEncoding(param.encode);
    if (encoding.isEmpty()) {
        encoding = ConsoleParam().encode;
        qWarning().noquote() << QStringLiteral("FrmCmd: unknown encoding \"%1\", %2 used")
                                    .arg(param.encode.left(40), encoding);
    }
    m_comboEncode->setCurrentText(encoding);
    {
        // Unblocked, these setters would run the slots of a user's change, which add the path to
        // the confirmed ones and start the sync before the question below is asked.
        const QSignalBlocker blockStamp(m_checkTStamp);
        const QSignalBlocker blockSync(m_checkSync2File);
        const QSignalBlocker blockPath(m_editSyncFile);
        m_checkTStamp->setChecked(param.checkTStamp);
        m_checkSync2File->setChecked(param.sync2File);
        m_editSyncFile->setText(param.syncFilePath);
    }
    const int mode = m_comboSend->findData(param.sendMode);
    // An unknown mode leaves the current entry selected. m_sendMode is then read back from the
    // box, so the two agree in either case.
    if (mode >= 0)
        m_comboSend->setCurrentIndex(mode);
    m_sendMode = m_comboSend->currentData().toInt();
    m_encoding = m_comboEncode->currentText();
    m_timeStamp = param.checkTStamp;
    m_syncToFile = param.sync2File;
    m_syncFilePath = param.syncFilePath;
    UpdatePlaceholder();

    // The members and widgets already hold the new settings here, but the writer has not been
    // touched: no file is opened before the answer.
    if (m_syncToFile && !m_syncFilePath.isEmpty() && !IsSyncAllowed(m_syncFilePath)) {
        const QMessageBox::StandardButton answer = Prompter().Question(
            DialogParent(), tr("提示"),
            tr("工程设置了同步输出到文件:\n%1\n该文件不在工程目录下，是否开始同步输出?")
                .arg(m_syncFilePath));
        if (answer == QMessageBox::Yes) {
            // Stored resolved, so the same file is recognised when it is named through another
            // path, and loading the settings again does not repeat the question.
            m_confirmedSyncPaths.insert(ResolvedPath(m_syncFilePath));
        } else {
            // Only the switch goes off. The path stays in its box, so the user can still start the
            // sync by ticking, which confirms the path.
            const QSignalBlocker blockSync(m_checkSync2File);
            m_checkSync2File->setChecked(false);
            m_syncToFile = false;
        }
    }
    // Runs whatever the outcome, so a sync left running by earlier settings is closed when the new
    // ones have none.
    ApplySync();
}

bool FrmCmd::IsSyncAllowed(const QString &path) const
{
    const QString resolved = ResolvedPath(path);
    if (m_confirmedSyncPaths.contains(resolved))
        return true;
    IMainWindowHost *window = g_mainWindow;
    const QString project = window ? window->GetProjPath() : QString();
    // A relative path depends on the current directory of the process, so it never counts as lying
    // in the project. Without a project there is no folder to compare with.
    if (project.isEmpty() || QFileInfo(path).isRelative())
        return false;
    // Both sides are resolved before they are compared, so a link inside the project that leads
    // elsewhere does not pass. The slash ends the folder name: for the project folder /work/a, the
    // file /work/ab/log.txt starts with "/work/a" but not with "/work/a/".
    const QString folder = QFileInfo(QFileInfo(project).absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && resolved.startsWith(folder + QLatin1Char('/'));
}

bool FrmCmd::IsSyncing() const
{
    return m_syncWriter->IsOpen();
}

void FrmCmd::ApplySync()
{
    // Both conditions are needed; a ticked box with an empty path closes the file.
    if (m_syncToFile && !m_syncFilePath.isEmpty())
        m_syncWriter->Open(m_syncFilePath);
    else
        m_syncWriter->Close();
}

void FrmCmd::on_comboEncode_activated(int)
{
    // Affects only lines sent or received from now on; text already in the view and the history
    // stays as it was decoded.
    m_encoding = m_comboEncode->currentText();
}

void FrmCmd::on_comboSend_currentIndexChanged(int)
{
    m_sendMode = m_comboSend->currentData().toInt();
    UpdatePlaceholder();
}

void FrmCmd::on_checkTStamp_stateChanged(int)
{
    m_timeStamp = m_checkTStamp->isChecked();
}

void FrmCmd::on_checkSync2File_stateChanged(int)
{
    m_syncToFile = m_checkSync2File->isChecked();
    m_syncFilePath = m_editSyncFile->text();
    // The tick is the user's consent to the path in the box, so IsSyncAllowed will accept this
    // path for the rest of the run.
    if (m_syncToFile && !m_syncFilePath.isEmpty())
        m_confirmedSyncPaths.insert(ResolvedPath(m_syncFilePath));
    ApplySync();
}

void FrmCmd::on_editSyncFile_textChanged(const QString &text)
{
    m_syncToFile = m_checkSync2File->isChecked();
    m_syncFilePath = text;
    // While the box is ticked, an edited path is confirmed and applied at once. Unticked, the path
    // is only kept, and becomes confirmed when the user ticks the box.
    if (m_syncToFile && !m_syncFilePath.isEmpty())
        m_confirmedSyncPaths.insert(ResolvedPath(m_syncFilePath));
    ApplySync();
}

void FrmCmd::on_btnBrowse_clicked()
{
    const QString current = m_editSyncFile->text();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).path();
    QString chosen = Prompter().GetSaveFileName(DialogParent(), tr("输出到的文件"), folder, QString());
    // A cancelled chooser returns an empty name and leaves the path alone.
    if (!chosen.isEmpty() && chosen != current) {
        chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A changed text runs on_editSyncFile_textChanged, which confirms the path and applies the
        // sync.
        m_editSyncFile->setText(chosen);
    }
    m_syncToFile = m_checkSync2File->isChecked();
    m_syncFilePath = m_editSyncFile->text();
}

// --- Menus and export ----------------------------------------------------------------------

void FrmCmd::ShowOutputMenu(const QPoint &)
{
    // The menu lives on the stack, so its actions can fire only while ExecMenu runs.
    QMenu menu(this);
    QAction *scroll = menu.addAction(tr("自动滚动"));
    scroll->setCheckable(true);
    scroll->setChecked(m_autoScroll);
    connect(scroll, &QAction::triggered, this, [this](bool checked) { m_autoScroll = checked; });
    // Clears the view alone; the history that ReadConsoleLines serves and the input box keep their
    // content, unlike with ClearOutput.
    connect(menu.addAction(tr("清除")), &QAction::triggered, m_textBrowser, &QTextBrowser::clear);
    connect(menu.addAction(tr("导出内容")), &QAction::triggered, this, &FrmCmd::ExportOutput);
    Prompter().ExecMenu(&menu, QCursor::pos());
}

void FrmCmd::ShowInputMenu(const QPoint &)
{
    QMenu menu(this);
    connect(menu.addAction(tr("清空输入")), &QAction::triggered, m_editSend, &MyTextEdit::clear);
    Prompter().ExecMenu(&menu, QCursor::pos());
}

void FrmCmd::ExportOutput()
{
    const QString name = Prompter().GetSaveFileName(DialogParent(), tr("导出文件"), m_syncFilePath, QString());
    if (name.isEmpty())
        return;
    // The user chose the path.
    QString error;
    // The export holds what the view still shows, at most VIEW_BLOCK_LIMIT blocks, in the system's
    // local 8-bit encoding. A failure is reported with the writer's own error text.
    if (!CSafeFileWriter::WriteFile(name, m_textBrowser->toPlainText().toLocal8Bit(), CSafeFileWriter::FollowLinks,
                                    &error)) {
        Prompter().Warning(DialogParent(), tr("提示"), tr("导出文件失败: %1").arg(error));
        return;
    }
    Prompter().Information(DialogParent(), tr("提示"), tr("导出文件成功: ") + name);
}
