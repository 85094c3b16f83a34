#pragma once

#include "curveinfo.h"
#include "mywidget.h"
#include "varplotkit.h"

#include <translations.h>

#include <QList>
#include <QVector>

#include <deque>

class QGridLayout;
class QSplitter;
class VarDef;

// The curve window (FormType 8; a project may hold several): watched variables drawn as
// curves over the sample index or the time, with the data table beside the plot. The main
// window asks it for the variables to poll (CollectPollVars) and hands it every analysed batch
// (OnPlotValues) while it is active and its dock visible; the project file and the MCP tools
// add and remove curves by name. A window out of view that keeps a saved list of curves (see
// AddGraphs) keeps the batches it is given since the last restart as well, and hands them to
// its curves, in turn, once it makes them. GUI thread only.
class FrmVarPlot : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmVarPlot(QWidget *parent = nullptr);
    ~FrmVarPlot() override;

    // The plot with every curve made (see AddGraphs).
    VarPlotKit *GetPlot() const;

    // Adds a curve as saved (or as a tool asks) and refreshes the table; the curves' data and
    // the engine stay as they are.
    void AddGraph(const QString &name, const QString &desc, int subIndex, const QString &color, int ySide);
    // The same for a whole saved list, with one refresh of the table at the end. A window out
    // of view that has no curve yet keeps the list and makes the curves when it is first
    // shown, or as soon as anything needs them; meanwhile it reports the list as its curves.
    void AddGraphs(const CurveInfoList &curves);
    bool HasGraph(const QString &name) const;
    // Nothing when there is no curve of that name.
    void RemoveGraph(const QString &name);
    // Every curve goes; the next fit of the value axis looks at every point.
    void RemoveAllGraphs();
    // Every curve's points go and the plot starts again (a new connection); for curves not
    // made yet, the batches kept for them.
    void RestartPlot();

    // Sets the polling of the curves' variables (picked by name from vars) and appends each
    // once to pollList: the shortest refresh interval a view gave them, else the global
    // sample interval (its default when it is no refresh interval); the X step follows it
    // (or the RTT rate for RTT variables).
    void CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList);
    // Appends the batch to the curves; curves not made yet keep what the batch holds for them.
    void OnPlotValues(const SampleBatch &batch);

    CurveInfoList GetCurves() const;
    GraphParam GetGraphParam() const { return plotKit->GetGraphParam(); }
    void SetGraphParam(const GraphParam &param) { GetPlot()->SetGraphParam(param); }
    XScrollParam GetXScrollParam() const { return plotKit->GetXScrollParam(); }
    void SetXScrollParam(const XScrollParam &param) { GetPlot()->SetXScrollParam(param); }
    XFilterParam GetXFilterParam() const { return plotKit->GetXFilterParam(); }
    void SetXFilterParam(const XFilterParam &param) { GetPlot()->SetXFilterParam(param); }
    void LoadLanguage(enumLanguage language) { plotKit->LoadLanguage(language); }

    void RetranslateUi() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Makes the curves of a kept list (AddGraphs) and hands them what was kept for them.
    void MakeKeptCurves() const;
    QStringList CurveNames() const;
    // Keeps the entries of the kept curves' names with values.
    void KeepBatch(const SampleBatch &batch);
    void DropKeptBatches() const;

    // A saved list of curves not made yet, as GetCurves reports them; empty once made.
    mutable CurveInfoList m_keptCurves;
    // What the batches since the last restart held for the curves not made yet, in the order
    // they came: each batch's entries in turn (the curve by its place in m_keptCurves, and how
    // many values and read rounds it had), a batch ending where m_keptBatchEnds says, and the
    // entries' values and rounds one after the other. Kept in blocks that are never moved: the
    // curves of every window not in view take a batch's values at once, and arrays of their
    // own would all double their room (and copy what they hold) at the same batch.
    struct KeptEntry
    {
        int curve;
        int values;
        int rounds;
    };
    mutable std::deque<KeptEntry> m_keptEntries;
    mutable std::deque<VarValue> m_keptValueList;
    mutable std::deque<ReadRound> m_keptRoundList;
    mutable QVector<int> m_keptBatchEnds;
    QGridLayout *gridLayout = nullptr;
    QSplitter *splitter = nullptr;
    VarPlotKit *plotKit = nullptr;
};
