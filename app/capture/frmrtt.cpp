// FrmRTT: the form, static RTT, the series and the batches.
#include "frmrtt.h"

#include "globalparams.h"
#include "imainwindowhost.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "rttengineguard.h"
#include "rttvarrow.h"
#include "rttvarview.h"
#include "uihelpers.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartexts.h"

#include <dyntablewidget.h>

#include <QDebug>
#include <QDropEvent>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Marks the up channels whose name carries a static layout; UseStaticRttLocked compares it without
// regard to case.
const QString kStaticPrefix = QStringLiteral("JScope_");

// The fields of a static layout text such as "t4u2": pairs of type letter and size digit; a
// lone last character is ignored.
RttDataFields ParseStaticLayout(const QString &format)
{
    RttDataFields fields;
    for (int i = 0; i + 1 < format.size(); i += 2) {
        // A size that is not a digit becomes 0 and the field is kept, so the fields after it keep
        // their position: "t4ux" gives t with size 4 and u with size 0.
        const int digit = format.at(i + 1).digitValue();
        fields << RttDataField(QString(format.at(i)), digit < 0 ? 0u : quint32(digit));
    }
    return fields;
}

} // namespace

FrmRTT::FrmRTT(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_RTT_DATA;
    setObjectName(QStringLiteral("FrmRTT"));
    resize(893, 562);

    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    SetLayoutSpacing(gridLayout, 0);
    splitter_3 = new QSplitter(Qt::Vertical, this);
    splitter_3->setObjectName(QStringLiteral("splitter_3"));
    splitter_2 = new QSplitter(Qt::Horizontal, splitter_3);
    splitter_2->setObjectName(QStringLiteral("splitter_2"));
    rttPlot = new VarPlotKit(splitter_2);
    rttPlot->setObjectName(QStringLiteral("rttPlot"));
    tableData = new DynTableWidget(splitter_2);
    tableData->setObjectName(QStringLiteral("tableData"));
    splitter = new QSplitter(Qt::Horizontal, splitter_3);
    splitter->setObjectName(QStringLiteral("splitter"));
    rttView = new RTTVarView(splitter);
    rttView->setObjectName(QStringLiteral("rttView"));
    editHis = new QTextBrowser(splitter);
    editHis->setObjectName(QStringLiteral("editHis"));
    gridLayout->addWidget(splitter_3, 0, 0, 1, 3);
    // Where the spacer of the button row stands: a note that is empty unless the link cannot
    // feed the window.
    labelNote = new QLabel(this);
    labelNote->setObjectName(QStringLiteral("labelNote"));
    labelNote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelNote->setWordWrap(true);
    labelNote->hide();
    gridLayout->addWidget(labelNote, 1, 0);
    gridLayout->setColumnStretch(0, 1);
    btnDynamicRtt = new QPushButton(this);
    btnDynamicRtt->setObjectName(QStringLiteral("btnDynamicRtt"));
    btnDynamicRtt->setMinimumSize(100, 0);
    btnDynamicRtt->setIcon(QIcon(QStringLiteral(":/images/reg.png")));
    gridLayout->addWidget(btnDynamicRtt, 1, 1);
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setIcon(QIcon(QStringLiteral(":/common_images/refresh.png")));
    gridLayout->addWidget(btnRefresh, 1, 2);
    connect(btnDynamicRtt, &QPushButton::clicked, this, &FrmRTT::on_btnDynamicRtt_clicked);
    connect(btnRefresh, &QPushButton::clicked, this, &FrmRTT::on_btnRefresh_clicked);

    // The sizes act as shares of the room there is, about 80 to 20 percent. They need both
    // children of a splitter in place, so this follows the creation of the widgets.
    for (QSplitter *s : {splitter_3, splitter_2, splitter}) {
        s->setSizes({795, 205});
        SetSplitterHandle(s, 1);
    }
    rttView->SetOwnerForm(this);
    editHis->hide();
    // Bounds the memory of the record view: beyond this number of blocks the document drops its
    // oldest ones.
    editHis->document()->setMaximumBlockCount(RECORD_BLOCKS);
    rttPlot->InitParentFrm(this);
    rttPlot->InitDataWidget(tableData);
    // These filters bring the drops on the plot and the table to eventFilter. The table needs one
    // on its viewport too, because a scroll area gets its drop events there.
    rttPlot->installEventFilter(this);
    rttView->installEventFilter(this);
    rttView->viewport()->installEventFilter(this);
    connect(rttPlot, &VarPlotKit::graphsRemoved, this, &FrmRTT::OnGraphsRemoved);
    RetranslateUi();
}

FrmRTT::~FrmRTT()
{
    // The analysis may be inside DispatchRttSamples with these records.
    {
        // Held just for the records and the layout; it is released before the plot is cleared
        // below.
        QMutexLocker locker(&VarHandle::instance()->Mutex());
        RaiseGeneration();
        DeleteRecordsLocked();
        m_datas.clear();
    }
    qDeleteAll(m_rowSettings);
    rttPlot->removeAllGraphs();
}

void FrmRTT::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    btnDynamicRtt->setText(tr("动态RTT"));
    btnRefresh->setText(tr("刷新通道"));
}

// --- The shell's entries -------------------------------------------------------------------

void FrmRTT::CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList)
{
    if (!LinkManager::IsConnected())
        return;
    // Without a chosen channel there is no name to look up: ResetChannelLocked clears it and
    // UseStaticRttLocked sets it.
    VarDef *var = VarHandle::PickVar(vars, m_channelName);
    if (!var)
        return;
    var->SetOnDemand(false);
    // Hands the variable its own show type back, so that just the interval changes.
    var->SetShowType(var->ShowTypeText(), QString::number(g_globalParams.rttInterval));
    // Formulas belong to the single series and are applied in DispatchRttSamples; one on the
    // channel variable would act on the mixed stream of all fields.
    var->SetFormula(QString());
    if (!pollList.contains(var))
        pollList.append(var);
}

void FrmRTT::OnRttValues(const SampleBatch &batch)
{
    // Only the window's own entries of the current generation are read; an entry of another
    // generation points at records that may be gone, and drops the batch whole.
    SampleBatch mine;
    for (const VarDef *var : qAsConst(m_rttVars)) {
        VarSamples *entry = batch.value(var->name);
        if (!entry)
            continue;
        // With m_generation at 7, an entry of 7 is taken, one of 0 is passed over, and one of 6
        // ends the call. As the views are updated after the loop, a dropped batch leaves none of
        // them half updated.
        if (entry->generation == m_generation)
            mine.insert(var->name, entry);
        else if (entry->generation != 0)
            return;
    }
    if (mine.isEmpty())
        return;
    rttView->UpdateValues(mine);
    rttPlot->AppendValues(mine);
    AppendRecord(mine);
}

void FrmRTT::AppendRecord(const SampleBatch &batch)
{
    if (m_recordVarName.isEmpty())
        return;
    const VarSamples *entry = batch.value(m_recordVarName);
    if (!entry)
        return;
    QString line;
    // An entry without numbers is recorded by its texts. A batch makes one line however many
    // values it brings: 1, 2 and 3 stand in it with a tab after each.
    if (entry->values.isEmpty()) {
        line = entry->texts.join(QLatin1Char('\t'));
    } else {
        for (const VarValue &value : entry->values)
            line += value.Text() + QLatin1Char('\t');
    }
    editHis->append(line);
}

void FrmRTT::ClearData()
{
    rttView->ClearValues();
    rttPlot->ClearGraphData();
}

void FrmRTT::StartRttPlot()
{
    rttPlot->StartPlot();
    // Static RTT has no divider and counts as 1. In dynamic mode a configured 0 or negative
    // divider is raised to 1, since it would give a step of 0 or wrap to a huge unsigned number.
    const quint32 div = m_dynamicRtt ? quint32(qMax(1, m_appliedConfig.sampleDiv)) : 1u;
    rttPlot->SetSampleDiv(div);
    // A divider of 4 at an rttFreq of 1000 puts neighbouring points 0.004 apart.
    rttPlot->SetXStep(double(div) / double(quint32(g_globalParams.rttFreq)));
}

void FrmRTT::SetRefreshEnabled(bool enabled)
{
    btnRefresh->setEnabled(enabled);
}

void FrmRTT::SetUnfedReason(const QString &reason)
{
    // An empty reason is the normal state: it hides the note, enables the dynamic RTT button and
    // clears its tooltip. Any other text shows the note and blocks the button, with the same text
    // as tooltip.
    labelNote->setText(reason);
    labelNote->setVisible(!reason.isEmpty());
    btnDynamicRtt->setEnabled(reason.isEmpty());
    btnDynamicRtt->setToolTip(reason);
}

void FrmRTT::on_btnRefresh_clicked()
{
    IMainWindowHost *window = g_mainWindow;
    if (!window || !window->IsConnected())
        return;
    // Without RTT on the target the window's note says so (SetUnfedReason), where the user
    // looks when the window is open; the main window calls this also for a hidden window.
    if (window->GetDebugLibType() >= 1)
        RefreshDataSymbols();
}

void FrmRTT::GetVarRows(QList<RttVarRow *> &rows) const
{
    // The new list is built apart from rows, because rows may be m_rowSettings itself. The caller
    // owns the records it gets back, and passing the same list again deletes them.
    QList<RttVarRow *> live;
    rttView->GetRowRecords(live);
    const CurveInfoList curves = rttPlot->GetCurves();
    for (RttVarRow *row : qAsConst(live)) {
        for (const CurveInfo &curve : curves) {
            // Subplot and colour are taken from the curve of the same name; a row without a curve
            // keeps what the table gave it.
            if (curve.name == row->name) {
                row->subPlot = curve.subPlot;
                row->color = curve.color;
                break;
            }
        }
    }
    // Before the first connection the table is empty: the settings taken from the project
    // are what a save must write back.
    if (live.isEmpty() && &rows != &m_rowSettings) {
        for (const RttVarRow *row : m_rowSettings)
            live << new RttVarRow(*row);
    }
    // Comes after the copying above, so nothing is freed while it may still be read.
    qDeleteAll(rows);
    rows = live;
}

void FrmRTT::SetVarRows(const QList<RttVarRow *> &rows)
{
    // The old settings go first, so rows must not contain records of m_rowSettings. The records
    // passed in are copied and stay with the caller; null entries are skipped.
    qDeleteAll(m_rowSettings);
    m_rowSettings.clear();
    for (const RttVarRow *row : rows) {
        if (row)
            m_rowSettings << new RttVarRow(*row);
    }
}

// --- Series --------------------------------------------------------------------------------

VarDef *FrmRTT::FindVarRow(const QString &name) const
{
    // The record found still belongs to the window and is gone after the next DeleteRecordsLocked,
    // so the pointer must not be kept across a rebuild.
    for (VarDef *var : m_rttVars) {
        if (var->name == name)
            return var;
    }
    return nullptr;
}

RttVarRow *FrmRTT::FindRowSettings(const QString &name) const
{
    for (RttVarRow *row : m_rowSettings) {
        if (row->name == name)
            return row;
    }
    return nullptr;
}

QString FrmRTT::SeriesName(int index) const
{
    // Index 2 gives the channel name followed by ".data2". Saved row settings are matched against
    // this name too, so changing its form would lose them.
    return m_channelName + QStringLiteral(".data") + QString::number(index);
}

QString FrmRTT::SeriesKey(int index) const
{
    // Gives the name the series really runs under, which in dynamic mode may be that of a
    // variable. An index without a record falls back to the plain series name.
    return index >= 0 && index < m_rttVars.size() ? m_rttVars.at(index)->name : SeriesName(index);
}

void FrmRTT::SetRecordVarName(const QString &name)
{
    m_recordVarName = name;
}

void FrmRTT::ShowRecordView(bool on)
{
    editHis->setVisible(on);
}

void FrmRTT::ClearGraphs()
{
    // Clears the display alone: the records in m_rttVars and the layout in m_datas stay.
    rttView->ClearRows();
    rttPlot->ClearTracers();
    rttPlot->removeAllGraphs();
    rttPlot->SetFullRescalePending(true);
    // Queued, so that several requests in one pass of the event loop lead to a single redraw.
    rttPlot->replot(QCustomPlot::rpQueuedReplot);
}

void FrmRTT::DispatchRttSamples(const QVector<VarValue> &values, SampleBatch &batch)
{
    const int fields = m_rttVars.size();
    // The two counts can differ: ResetChannelLocked empties m_datas and leaves the records in
    // place. Samples are then dropped until a rebuild brings both in step again.
    if (values.isEmpty() || fields == 0 || fields != m_datas.size())
        return;
    // The records' names are unique (RebuildRttGraphsLocked); should two fields still share a
    // key, they share its entry, since a second insert would delete the first.
    QVector<VarSamples *> entries(fields);
    QHash<QString, VarSamples *> made;
    for (int i = 0; i < fields; ++i) {
        VarDef *var = m_rttVars.at(i);
        if (VarSamples *same = made.value(var->name)) {
            entries[i] = same;
            continue;
        }
        auto *entry = new VarSamples;
        entry->var = var;
        entry->name = var->name;
        // The entry carries a bare pointer to its record. The stamp lets OnRttValues tell whether
        // that record still belongs to the current set.
        entry->generation = m_generation;
        // Rounded up by one, which covers an incomplete last record: 7 values in 3 fields reserve
        // 3 places, as many as the first series needs.
        entry->values.reserve(values.size() / fields + 1);
        InsertSamples(batch, entry);
        made.insert(entry->name, entry);
        entries[i] = entry;
    }
    for (int k = 0; k < values.size(); ++k) {
        // The values lie record after record, so with 3 fields the values 0, 3 and 6 go to the
        // first series, 1 and 4 to the second, 2 and 5 to the third. The first value must
        // therefore begin a record, or the series would be swapped.
        const int i = k % fields;
        VarDef *var = m_rttVars.at(i);
        entries[i]->values << var->ApplyFormula(values.at(k), true);
    }
}

// --- Static RTT ----------------------------------------------------------------------------

void FrmRTT::UseStaticRtt()
{
    // The methods ending in Locked take no lock themselves. This is the entry for callers that do
    // not hold the guard yet.
    CRttEngineGuard guard;
    guard.Lock();
    UseStaticRttLocked();
    guard.Finish();
}

void FrmRTT::UseStaticRttLocked()
{
    // Takes the first up channel that has the prefix, a buffer and a readable layout. Without a
    // link or such a channel, the channel name, the layout and the records stay as they were,
    // while mode and generation have changed.
    RaiseGeneration();
    // Must be cleared before the rebuild below, which would otherwise name the series after the
    // items of the dynamic configuration.
    m_dynamicRtt = false;
    qInfo().noquote() << tr("动态RTT: 回退到静态RTT模式");
    CLinkAdaptor *link = LinkManager::instance()->Current();
    if (!link)
        return;
    const RttControlImage image = CLinkAdaptor::LastRttImage();
    const int count = int(link->UpCount());
    for (int i = 0; i < count; ++i) {
        const QString name = link->UpChannelName(i);
        // The control block image may list fewer channels than the link counts; one that is
        // missing from it is treated as having no buffer and is skipped.
        const quint32 size = i < image.up.size() ? image.up.at(i).sizeOfBuffer : 0;
        if (!name.startsWith(kStaticPrefix, Qt::CaseInsensitive) || size == 0)
            continue;
        // The part between the first and the second underscore is the layout: "JScope_t4u2" gives
        // "t4u2", and a further "_x" at the end would be ignored. A name with fewer than two
        // characters there yields no field, and the search goes on.
        const RttDataFields fields = ParseStaticLayout(name.section(QLatin1Char('_'), 1, 1));
        if (fields.isEmpty())
            continue;
        // The engine variable is found by the channel's index, not by the name the target gives
        // the channel.
        m_channelName = RttChannelName(i);
        m_datas = fields;
        // Bytes kept back under the old layout do not begin a record of this one.
        VarHandle::instance()->ClearRttBuffers();
        RebuildRttGraphsLocked();
        return;
    }
}

void FrmRTT::ResetChannelLocked()
{
    // Entries already on their way become outdated, and the empty layout keeps DispatchRttSamples
    // from making new ones. The records themselves are left to DeleteRecordsLocked.
    RaiseGeneration();
    m_channelName.clear();
    m_datas.clear();
}

void FrmRTT::DeleteRecordsLocked()
{
    // Raised along with the deletion, because batches still under way may point at these records;
    // OnRttValues then refuses them without following the pointers.
    RaiseGeneration();
    qDeleteAll(m_rttVars);
    m_rttVars.clear();
}

void FrmRTT::RebuildRttGraphsLocked()
{
    RaiseGeneration();
    // Saves unit, formula, colour and subplot from the display before it is torn down. With no
    // curves yet this is skipped, since reading an empty table back would wipe the settings loaded
    // from the project.
    if (rttPlot->graphCount() > 0)
        GetVarRows(m_rowSettings);
    // The rows were given the records in AddRow, so they are cleared before DeleteRecordsLocked
    // frees those.
    rttView->ClearRows();
    rttPlot->ClearTracers();
    rttPlot->removeAllGraphs();
    DeleteRecordsLocked();
    rttPlot->clearGraphs();
    rttPlot->ClearLayout();

    const GraphParam param = rttPlot->GetGraphParam();
    for (int i = 0; i < m_datas.size(); ++i) {
        const RttDataField &field = m_datas.at(i);
        const QString series = SeriesName(i);
        // A dynamic item without a name (no engine variable at its address) or with the name of
        // an earlier series keeps the series name, so that every series has a row, a curve and
        // a key of its own.
        QString display = series;
        if (m_dynamicRtt && i < m_appliedConfig.items.size()) {
            // FindVarRow sees the records made so far in this loop: items named speed, an empty
            // name and speed again become speed, the series name of index 1 and the series name of
            // index 2.
            const QString &name = m_appliedConfig.items.at(i)->name;
            if (!name.isEmpty() && !FindVarRow(name))
                display = name;
        }
        // Joins the field back into its short form, such as u and 2 to "u2", from which the show
        // type is derived.
        const QString typeText = field.type + QString::number(field.size);
        auto *var = new VarDef(display, display, 0, field.size, true);
        var->SetOriginType(typeText);
        var->SetShowTypeByCType(typeText);
        var->isNumber = true;

        QString unit;
        QString formula;
        QString color;
        // In sub mode series i starts in subplot i, otherwise all start in subplot 0. A saved row
        // overrides this.
        int sub = param.subMode ? i : 0;
        for (const RttVarRow *row : qAsConst(m_rowSettings)) {
            // Either name fits, so settings saved under the series name still apply once the item
            // has a variable name. The first matching row wins.
            if (row->name == display || row->name == series) {
                unit = row->unit;
                formula = row->formula;
                color = row->color;
                sub = row->subPlot;
                break;
            }
        }
        var->SetUnit(unit);
        var->SetFormula(formula);
        m_rttVars << var;
        rttView->AddRow(var, var->desc, 0, var->ShowTypeText(), QStringLiteral("0"), unit, formula);
        rttPlot->AddGraph(var->name, var->desc, sub, color, 0);
    }
    rttPlot->SetFullRescalePending(true);
    rttPlot->UpdateTableData();
    rttPlot->replot(QCustomPlot::rpRefreshHint);
}

// --- Drops and removed curves -------------------------------------------------------------

bool FrmRTT::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Drop)
        return MyWidget::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData() || !drop->mimeData()->hasText())
        return MyWidget::eventFilter(watched, event);
    const QString text = drop->mimeData()->text();
    // False passes the drop on to the widget itself. Files are not variables, and in static mode
    // the layout comes from the channel name, so nothing can be added to it.
    if (text.startsWith(QLatin1String("file:///")) || !m_dynamicRtt)
        return false;
    drop->acceptProposedAction();
    // Several variables may come in one drop, parted by dollar signs: "a$b" adds a and b.
    AddRttVariables(text.split(QLatin1Char('$')));
    return true;
}

void FrmRTT::OnGraphsRemoved(const QStringList &names)
{
    if (!m_dynamicRtt || m_appliedConfig.items.isEmpty() || names.isEmpty())
        return;
    // Waits for the next pass of the event loop, so the configuration is not changed while the
    // plot is still inside its removal. The names are copied into the call, and with this window
    // as context a pending call is dropped when the window is destroyed.
    QTimer::singleShot(0, this, [this, names] { RemoveRttVariables(names); });
}
