// The program in English: the real main window with English chosen before the start, or switched
// to English while it runs, the demo project open and connected to the simulated target program.
// Every text the program itself shows is English; only texts that come from the project's own
// data (the titles the user gave windows and pages, variable and register descriptions) may be
// Chinese. A failure lists each offending text with the widget that shows it.
#include "findchild.h"
#include "formtype.h"
#include "frmlog.h"
#include "frmvarreg.h"
#include "frmvarview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "periphview.h"
#include "simtargetrunner.h"
#include "traymessagedlg.h"
#include "treevarview.h"
#include "varviewcolumn.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

const QRegularExpression kCjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}"
                                             "\\x{f900}-\\x{faff}\\x{ff00}-\\x{ffef}]"));

// Every text an XML file holds in its attributes and text nodes that contains CJK characters.
void CollectDataTexts(const QDomNode &node, QSet<QString> &texts)
{
    if (node.isElement()) {
        const QDomNamedNodeMap attributes = node.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QString value = attributes.item(i).nodeValue().trimmed();
            if (value.contains(kCjk))
                texts.insert(value);
        }
    } else if (node.isText() && node.nodeValue().contains(kCjk)) {
        texts.insert(node.nodeValue().trimmed());
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        CollectDataTexts(child, texts);
}

QSet<QString> DataTextsOf(const QString &path)
{
    QSet<QString> texts;
    QFile file(path);
    QDomDocument document;
    if (file.open(QIODevice::ReadOnly) && document.setContent(&file))
        CollectDataTexts(document, texts);
    return texts;
}

// The texts a user sees on the shown widgets under root, each with where it is shown.
class ShownTexts
{
public:
    void Collect(QWidget *root);
    // The lines of a text view from that one on, as the run log shows them.
    void CollectLines(const QTextDocument *document, int first);
    QStringList Where(const QStringList &allowed) const;

private:
    void Add(const QObject *where, const char *what, const QString &text);
    void CollectWidget(QWidget *widget);
    void CollectActions(const QObject *owner, const QList<QAction *> &actions);
    void CollectModel(const QAbstractItemView *view);

    QList<QPair<QString, QString>> m_texts; // where, text
    QSet<const QWidget *> m_seen;
};

QString NameOf(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        name += QLatin1Char('#') + object->objectName();
    return name;
}

void ShownTexts::Add(const QObject *where, const char *what, const QString &text)
{
    if (!text.isEmpty())
        m_texts.append({NameOf(where) + QLatin1Char(' ') + QLatin1String(what), text});
}

void ShownTexts::Collect(QWidget *root)
{
    if (!root->isVisible())
        return;
    CollectWidget(root);
    // Tab pages are looked at one after the other, as a user clicks through them.
    if (auto *tabs = qobject_cast<QTabWidget *>(root)) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            Collect(tabs->widget(i));
        }
        tabs->setCurrentIndex(current);
    }
    for (QObject *child : root->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !m_seen.contains(widget))
            Collect(widget);
    }
}

void ShownTexts::CollectLines(const QTextDocument *document, int first)
{
    for (QTextBlock line = document->findBlockByNumber(first); line.isValid(); line = line.next())
        m_texts.append({QStringLiteral("run log line %1").arg(line.blockNumber()), line.text()});
}

void ShownTexts::CollectWidget(QWidget *widget)
{
    if (m_seen.contains(widget))
        return;
    m_seen.insert(widget);
    if (widget->isWindow() || qobject_cast<QDockWidget *>(widget))
        Add(widget, "title", widget->windowTitle());
    Add(widget, "tool tip", widget->toolTip());
    if (auto *label = qobject_cast<QLabel *>(widget))
        Add(widget, "text", label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        Add(widget, "text", button->text());
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        Add(widget, "title", group->title());
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        Add(widget, "placeholder", edit->placeholderText());
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            Add(widget, "item", combo->itemText(i));
    }
    if (auto *bar = qobject_cast<QTabBar *>(widget)) {
        for (int i = 0; i < bar->count(); ++i) {
            Add(widget, "tab", bar->tabText(i));
            Add(widget, "tab tool tip", bar->tabToolTip(i));
        }
    }
    if (auto *status = qobject_cast<QStatusBar *>(widget))
        Add(widget, "message", status->currentMessage());
    // A header view shows its view's model: the view's own headers cover it.
    auto *view = qobject_cast<QAbstractItemView *>(widget);
    if (view && !qobject_cast<QHeaderView *>(widget))
        CollectModel(view);
    if (auto *menuBar = qobject_cast<QMenuBar *>(widget))
        CollectActions(widget, menuBar->actions());
    else
        CollectActions(widget, widget->actions());
}

void ShownTexts::CollectActions(const QObject *owner, const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        Add(owner, "action", action->text());
        if (action->toolTip() != action->text())
            Add(owner, "action tool tip", action->toolTip());
        if (QMenu *menu = action->menu())
            CollectActions(menu, menu->actions());
    }
}

void ShownTexts::CollectModel(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const auto *header = view->findChild<QHeaderView *>();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (header && header->isSectionHidden(column))
            continue;
        Add(view, "header", model->headerData(column, Qt::Horizontal).toString());
        Add(view, "header tool tip", model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
    }
    QList<QModelIndex> parents{QModelIndex()};
    while (!parents.isEmpty()) {
        const QModelIndex parent = parents.takeFirst();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                Add(view, "item", index.data(Qt::DisplayRole).toString());
                Add(view, "item tool tip", index.data(Qt::ToolTipRole).toString());
                if (column == 0 && model->hasChildren(index))
                    parents.append(index);
            }
        }
    }
}

// "where: text" for each text that holds CJK characters once the allowed data texts are taken
// out of it.
QStringList ShownTexts::Where(const QStringList &allowed) const
{
    QStringList offenders;
    for (const auto &entry : m_texts) {
        QString rest = entry.second;
        for (const QString &data : allowed)
            rest.replace(data, QString());
        if (rest.contains(kCjk))
            offenders.append(entry.first + QStringLiteral(": ") + entry.second);
    }
    offenders.removeDuplicates();
    return offenders;
}

bool HasValues(const QList<FrmVarView *> &views)
{
    if (views.isEmpty())
        return false;
    for (FrmVarView *view : views) {
        QStandardItemModel *model = view->Tree()->Model();
        bool any = false;
        for (int row = 0; row < model->rowCount() && !any; ++row)
            any = !model->item(row, VIEW_COL_VALUE)->text().isEmpty();
        if (!any)
            return false;
    }
    return true;
}

} // namespace

class tst_EnglishTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoShowsEnglish_data();
    void demoShowsEnglish();
    void hostBackToChineseTakesEveryTranslationAway();

private:
    std::unique_ptr<CSimTargetRunner> m_target;
    QTemporaryDir m_dir;
    QString m_project;
    QStringList m_dataTexts;
};

void tst_EnglishTexts::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));

    // The demo project as scripts/run.sh makes it, with its register description installed
    // where the register browser looks for it (a folder of this test's own).
    const QString svdFolder = m_dir.filePath(QStringLiteral("norvex_svd"));
    PeriphView::SetSvdFolder(svdFolder);
    m_project = m_dir.filePath(QStringLiteral("demo-sim.orvane"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(DEMO_DIR "/make_project.py"), QStringLiteral("--target"), QStringLiteral("sim"),
                QStringLiteral("--model"), QStringLiteral(SIMDEMO_ELF), QStringLiteral("--port"),
                QString::number(m_target->Port()), QStringLiteral("--out"), m_project,
                QStringLiteral("--svd-folder"), svdFolder});
    // A hang check: the script takes a few seconds, many more on a busy machine.
    QVERIFY(make.waitForFinished(120000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());

    QSet<QString> texts = DataTextsOf(m_project) + DataTextsOf(QStringLiteral(DEMO_DIR "/simtarget.svd"));
    m_dataTexts = texts.values();
    // Longer texts first, so that a text holding a shorter one goes whole.
    std::sort(m_dataTexts.begin(), m_dataTexts.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

void tst_EnglishTexts::demoShowsEnglish_data()
{
    QTest::addColumn<bool>("switchWhileRunning");
    QTest::newRow("English chosen before the start") << false;
    QTest::newRow("switched to English while running") << true;
}

void tst_EnglishTexts::demoShowsEnglish()
{
    QFETCH(bool, switchWhileRunning);
    MainWindowFixture fixture(false, {{QStringLiteral("UI/LANGUAGE"), switchWhileRunning ? 0 : 1}});
    fixture.InstallMessageHandler();
    MainWindow *window = fixture.window();
    window->resize(1600, 1000);
    window->show();
    QVERIFY(window->OpenProj(m_project));
    QVERIFY(window->DoConnect());

    // The run log: what is logged once English is in force.
    auto *log = window->findChild<FrmLog *>();
    QVERIFY(log);
    int logFrom = 0;
    if (switchWhileRunning) {
        fixture.prompter().AnswerText(QStringLiteral("en"));
        window->findChild<QAction *>(QStringLiteral("actionlanguage"))->trigger();
        QCOMPARE(fixture.prompter().Pending(), 0);
        // The link opened again, in English.
        logFrom = log->View()->document()->blockCount();
        QVERIFY(window->DoConnect());
    }
    // The register browser and the motor panel, as the navigator's rows open them.
    window->RaiseWindow(FORM_REGISTERS, QString());
    window->RaiseWindow(FORM_MOTOR, QString());

    const QList<FrmVarView *> views = window->findChildren<FrmVarView *>();
    QTRY_VERIFY_WITH_TIMEOUT(HasValues(views), 10000);

    ShownTexts shown;
    for (QWidget *top : QApplication::topLevelWidgets())
        shown.Collect(top);
    shown.CollectLines(log->View()->document(), logFrom);
    const QStringList offenders = shown.Where(m_dataTexts);
    window->DoDisConnect();
    if (!offenders.isEmpty()) {
        // One line each: a failure message alone would be cut short. Written to the test's
        // own log: Qt's messages go to the run log now.
        for (const QString &offender : offenders)
            QWARN(qPrintable(QStringLiteral("not English: ") + offender));
        QFAIL(qPrintable(QStringLiteral("%1 shown texts are not English (listed above)").arg(offenders.size())));
    }
}

// The embedded host switches to English and back: the window and every data window speak
// Chinese again.
void tst_EnglishTexts::hostBackToChineseTakesEveryTranslationAway()
{
    MainWindowFixture fixture(true);
    MainWindow *window = fixture.window();
    const auto shownTexts = [window] {
        return QStringList{window->findChild<QAction *>(QStringLiteral("actionconnect"))->text(),
                           Child<QLineEdit>(window->GetFrmVarReg(), "editFilter")->placeholderText(),
                           Child<QPushButton>(window, "btnSend")->text()};
    };
    const QStringList chinese = shownTexts();
    QCOMPARE(chinese, QStringList({QStringLiteral("启动连接"), QStringLiteral("请输入过滤条件"), QStringLiteral("发送")}));

    window->ApplyHostAppearance(QString(), QStringLiteral("en-US"));
    QTRY_COMPARE(shownTexts(), QStringList({QStringLiteral("Connect"), QStringLiteral("Filter"), QStringLiteral("Send")}));
    window->ApplyHostAppearance(QString(), QStringLiteral("zh-CN"));
    QTRY_COMPARE(shownTexts(), chinese);
}

QTEST_MAIN(tst_EnglishTexts)
#include "tst_englishtexts.moc"
