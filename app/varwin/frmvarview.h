#pragma once

#include "ivarviewowner.h"
#include "mywidget.h"
#include "varsamples.h"
#include "watchrowplan.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class CTailRowsTrigger;
class TreeVarView;
class VarDef;
struct RttVarRow;

namespace Ui {
class FrmVarView;
}

// The value window (form type 7): a watch tree (TreeVarView) with a filter line above it and
// a history text beside it. The main window keeps one or more of them: it asks them for the
// variables to read, hands them every batch, mirrors unit, formula and display-type changes
// into all of them and saves their rows, column widths and hidden columns in the project
// file; the MCP tools add and remove variables. Nearly every operation forwards to the tree.
// The filter and the history start hidden; the tree's context menu shows them. The history
// lists the samples of the tree's current variable, one line per batch, the newest 500 kept.
// The widgets themselves are made when the window is first shown or its tree is asked for:
// the windows of a project's pages not in view cost no tree until then. The saved rows of a
// project (KeepSavedRows) that reach a window not shown are kept as the tree would make them
// meanwhile: they are read, saved, and given their settings and newest samples, which the rows
// show once made; so are the column widths and the hidden columns. When the window is shown,
// its tree makes only the kept rows its view can show; the rest stay kept as before until the
// view could show one of them or the user reaches into it (CTailRowsTrigger), or the tree is
// asked for. GUI thread only.
class FrmVarView : public MyWidget, public IVarViewOwner
{
    Q_OBJECT

public:
    // Lines the history keeps.
    static constexpr int HISTORY_LINES = 500;

    explicit FrmVarView(QWidget *parent = nullptr);
    ~FrmVarView() override;

    // The tree, with every row kept for it.
    TreeVarView *Tree() const;

    // A project's saved rows (top-level rows and members, parents before members), kept until
    // the window is first shown, when it is not shown and has no rows; false when the window
    // took none and the rows are to be added one by one (AddVar, AddSubVars).
    bool KeepSavedRows(const QList<RttVarRow> &rows);

    // A saved top-level row (a placeholder when the engine does not know the variable).
    void AddVar(const RttVarRow &row);
    // The known names not shown yet, without a message or an event.
    void AddVars(const QStringList &names);
    // A saved row's settings for the rows of that name that exist.
    void AddSubVar(const RttVarRow &row);
    // The same for many saved rows, in one pass over the rows.
    void AddSubVars(const QList<RttVarRow> &rows);
    // Every row of that name, at any level; no event.
    void DelVar(const QString &name);
    void ClearVars();
    // Empties the value cells of the top-level rows (a connection starts).
    void ClearValues();
    void SyncVarSettings();
    void CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out);
    // The tree's samples, then the history line of the batch.
    void UpdateValues(const SampleBatch &batch);
    // Greys the values not read lately, every value when the link is down (TreeVarView).
    void ShowStale(bool linkUp);
    void UpdateFormula(VarDef *var);
    void UpdateShowType(VarDef *var);
    void UpdateUnit(VarDef *var);
    // Resolves every row's address again; returns the number of top-level rows.
    int RefreshAddresses();
    // One new record per row, parents before members; the caller deletes them.
    void GetVars(QList<RttVarRow *> &out) const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);
    // The hidden columns as column numbers joined by ","; the setter also reads the header
    // texts (Chinese or English) that older projects kept.
    QString GetHiddenColumns() const;
    void SetHiddenColumns(const QString &text);

    // IVarViewOwner.
    void SetCurrentVar(const QString &name) override;
    void ShowRecord(bool on) override;
    void ShowFilter(bool on) override;

    QString HistoryVar() const { return m_historyVar; }
    bool IsHistoryShown() const;
    bool IsFilterShown() const;
    // The history text, one line per batch.
    QStringList HistoryLines() const;
    QString FilterText() const;

    void RetranslateUi() override;

public slots:
    void editFilter_textChanged(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The widgets, made when they are not yet (with the kept column widths and hidden
    // columns); made while the window is shown, they are shown and laid out at once.
    Ui::FrmVarView *Built() const;
    void SetFilterTexts();
    void UpdateHistory(const SampleBatch &batch);
    // Hands the kept rows, their newest samples and the last grey marking to the tree, made
    // when it is not yet.
    void MakeKeptRows() const;
    // The same for the kept rows the tree's view can show, when the tree has no row yet.
    void MakeHeadRows() const;
    // The same for the first count kept rows (a member's parent among them), the tree made.
    void MakeRows(int count) const;
    // The newest sample of each kept row's variable in the batch, kept for the rows.
    void KeepSamples(const SampleBatch &batch);
    void DropKeptSamples() const;
    // The text of that column in every kept row of the name.
    void SetKeptTexts(const QString &name, int column, const QString &text);

    mutable Ui::FrmVarView *ui = nullptr;
    // Until the widgets are made: every column's width as the tree would have it, and of each
    // column whether the last text set hides it (empty: none set; a new tree hides none).
    QStringList m_keptWidths;
    QVector<bool> m_keptHidden;
    QString m_historyVar;
    // The saved rows taken but not in the tree yet, as the tree would make them; they follow
    // the tree's rows.
    mutable WatchRowPlans m_keptRows;
    // Of the batches since: the newest entry of each kept row's name (its last value and
    // text), stamped with the batches' generation; those before the last ShowStale since and
    // those after it.
    mutable SampleBatch m_keptSamples;
    mutable SampleBatch m_keptLater;
    // The last ShowStale since, when there was one: 1 link up, 0 link down, -1 none.
    mutable int m_keptStale = -1;
    // Made with the first head of rows: asks for the rest.
    mutable CTailRowsTrigger *m_tailTrigger = nullptr;
};
