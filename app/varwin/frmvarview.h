#pragma once

#include "ivarviewowner.h"
#include "mywidget.h"
#include "varsamples.h"

#include <QList>
#include <QString>
#include <QStringList>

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
// GUI thread only.
class FrmVarView : public MyWidget, public IVarViewOwner
{
    Q_OBJECT

public:
    // Lines the history keeps.
    static constexpr int HISTORY_LINES = 500;

    explicit FrmVarView(QWidget *parent = nullptr);
    ~FrmVarView() override;

    TreeVarView *Tree() const;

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

private:
    void SetFilterTexts();
    void UpdateHistory(const SampleBatch &batch);

    Ui::FrmVarView *ui;
    QString m_historyVar;
};
