#pragma once

#include "mywidget.h"
#include "paramrowinfo.h"
#include "varsamples.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CTailRowsTrigger;
class QGridLayout;
class QPushButton;
class TableVarWriter;
class VarDef;

// The writer (parameter window, form type 11): the user sets variables of the running target
// by hand, each row with a slider between its limits and a value cell (TableVarWriter). Rows
// come from drops, the point chooser, the project file and the MCP tools, and are named by
// their variable. While the form is active and its dock visible, every decoded batch moves
// the rows to the newest values; the sync button reads every row from the target once. The
// main window keeps any number of writers. The table itself is made when the window is first
// shown or its table is asked for: the windows of a project's pages not in view cost
// no table until then. The saved rows of a project (AddVars) that reach a window not shown are
// kept as the table would take them meanwhile: they are read, saved and given their newest
// values, and the rows show those values once made; so are the column widths. When the window
// is shown, its table makes only the kept rows its view can show; the rest stay kept as before
// until the view could show one of them or the user reaches into it (CTailRowsTrigger), or the
// table is asked for. GUI thread only.
class FrmWriter : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmWriter(QWidget *parent = nullptr);
    ~FrmWriter() override;

    // Adds a row (project load: the saved row; MCP tool: the description, 0, 100, 1, no
    // colour). False when the table refused it: an empty name, one already shown, or limits
    // that are not finite.
    bool AddVar(const QString &name, const QString &desc, double lower, double upper,
                double step, const QString &color);
    // AddVar for each saved row, in order; the number of rows added.
    int AddVars(const QList<ParamRowInfo> &rows);
    // Removes the rows of that variable name; false when there was none.
    bool DelVar(const QString &name);
    // One new record per row, in row order; the caller deletes them.
    void GetRows(QList<ParamRowInfo *> &out) const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &widths);
    // For each row, the variable of its name among the candidates: read continuously, given
    // the display type of its C type and a 500 ms interval when no view set them, and
    // appended to out once.
    void CollectReadVars(const QList<VarDef *> &candidates, QList<VarDef *> &out);
    void UpdateValues(const SampleBatch &batch);
    // Reads every row's variable once and shows the values (rows being edited or with a
    // user-active slider excepted).
    void SyncValues();

    // The table, with every row kept for it.
    TableVarWriter *Table() const;
    QPushButton *RefreshButton() const { return btnRefresh; }

    void RetranslateUi() override;

public slots:
    void on_btnRefresh_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct KeptValue
    {
        double value = 0;
        QString text;
    };
    // The table, made (with the kept column widths) when it is not yet.
    TableVarWriter *Writer() const;
    // Shows the table when it was made while the window is shown.
    void ShowWriter() const;
    // Hands the kept rows and their newest values to the table, made (and shown with the
    // window) when it is not yet.
    void MakeKeptRows() const;
    // The same for the first count kept rows, the table made and shown.
    void MakeRows(int count) const;

    QGridLayout *gridLayout = nullptr;
    mutable TableVarWriter *tableWriter = nullptr;
    QPushButton *btnRefresh = nullptr;
    // The saved rows taken but not in the table yet, as given (they follow the table's rows),
    // and the newest value of each.
    mutable QList<ParamRowInfo> m_keptRows;
    mutable QHash<QString, KeptValue> m_keptValues;
    // Until the table is made: every column's width as the table would have it.
    QStringList m_keptWidths;
    // Made with the first head of rows: asks for the rest.
    mutable CTailRowsTrigger *m_tailTrigger = nullptr;
};
