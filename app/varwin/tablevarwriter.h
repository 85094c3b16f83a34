#pragma once

#include "mytableview.h"
#include "varsamples.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class MySlider;
class QMenu;
class QStandardItem;
class VarDef;
struct ParamRowInfo;

// The columns of the writer table.
enum WriterColumn {
    WRITER_COL_DESC = 0,   // description; the name when there is none
    WRITER_COL_LOWER = 1,  // every digit of the number
    WRITER_COL_UPPER = 2,
    WRITER_COL_STEP = 3,
    WRITER_COL_SLIDER = 4, // no item; the row's MySlider
    WRITER_COL_VALUE = 5,  // value text (bold)
    WRITER_COL_NAME = 6,   // full variable name: the key of the row
    WRITER_COL_COLOR = 7,  // "#rrggbb" or empty
    WRITER_COL_COUNT = 8
};

// The writer's table: one row per variable with its lower and upper limit, step, a slider over
// that range, the value and the name. Rows are keyed by the variable name (column 6): the
// duplicate check, drags, reordering and removal go by it. A slider move or a value typed and
// confirmed with Enter is written to the variable while a target is connected; limits typed
// into the table are taken only when they make a range (a number each, lower below upper,
// a step of at least SLIDER_MIN_STEP), else the cell keeps its text and a message says why.
// A value that is not a finite number is never written. Every decoded batch moves the value
// cells and sliders, except the row being edited and rows whose slider the user just moved.
// GUI thread only.
class TableVarWriter : public MyTableView
{
    Q_OBJECT

public:
    explicit TableVarWriter(QWidget *parent = nullptr);

    // The eight header texts in the current language.
    static QStringList HeaderTexts();

    // Appends a row; false for an empty name or one the table already has. Limits less than
    // 1e-6 apart get an upper limit 100 higher; a step below 1e-6 becomes a hundredth of the
    // range.
    bool AddRow(const QString &name, const QString &desc, double lower, double upper,
                double step, const QString &color);
    // AddRow for each record in turn (a name met before in the table or the list is refused);
    // the number of rows added.
    int AddRows(const QList<ParamRowInfo> &rows);
    // Adds the variables of those names that the engine knows (limits 0 .. 100, step 0.1) and
    // reports the known ones that could not be added. The number of rows added.
    int AddVars(const QStringList &names);
    // Columns 1 .. 3 as numbers, a step below 1e-6 as 0.01; false for a row that does not
    // exist (outputs unchanged).
    bool GetRowLimits(int row, double &lower, double &upper, double &step) const;
    // One new record per row, in row order; the caller deletes them.
    void GetRows(QList<ParamRowInfo *> &out) const;
    // A record as a row takes it: the limits as above and the description shown (the name
    // when it has none); false for limits that are not finite, refused whatever the name.
    static bool TakenRow(ParamRowInfo &row);
    // The record GetRows gives for the row a taken record makes.
    static ParamRowInfo SavedRow(const ParamRowInfo &taken);
    // The newest sample of the variable in the batch as a row shows it; false when the batch
    // has none.
    static bool BatchValue(const SampleBatch &batch, const QString &name, double &value, QString &text);
    // Shows the value in the row of that name, as a batch would.
    void ShowNamedValue(const QString &name, double value, const QString &text);
    // Shows the value texts (by name) in the rows and moves their sliders, except the row
    // being edited and rows with a user-active slider.
    void ApplyValues(const QMap<QString, QString> &values);
    // The newest sample of each row's variable, with the same exceptions.
    void UpdateValues(const SampleBatch &batch);
    MySlider *CreateSlider(const QString &name, const QString &desc, double lower, double upper,
                           double step);
    // The row's slider; a row whose slider was not made yet gets it now.
    MySlider *RowSlider(int row);

    // What a drop of that text does, with the drag's source and the row under the drop (-1
    // below the last row): names from this table move their rows there (copy, so the source
    // keeps them); names from elsewhere are added, and the drop takes the proposed action only
    // when at least one row was added (else it is ignored, so the source keeps its rows).
    Qt::DropAction DropText(const QString &text, const QObject *source, int targetRow,
                            Qt::DropAction proposed) override;

    void OnDragFinished(Qt::DropAction result) override;
    void OnContextMenu(const QPoint &pos) override;
    // The entries of the context menu for a cell (when onCell) or the empty area.
    void FillContextMenu(QMenu *menu, bool onCell);

    int EditingRow() const { return m_editingRow; }
    void SetEditingRow(int row) { m_editingRow = row; }

signals:
    void rowSorted();

public slots:
    void valueReturnPressed();
    void valueEditFinished();
    void lowupReturnPressed();
    void slotColorSelected(const QColor &color);
    void sliderManuSetValue(double value);
    void slotRowSorted();
    void slotAdd();
    void slotDel();
    void slotDelAll();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    // AddRow's checks of the limits and its row, without the look for the name.
    bool AppendRow(const QString &name, const QString &desc, double lower, double upper, double step,
                   const QString &color);
    // A row's slider is made when the row first comes into view (or is asked for): until then
    // the row's name cell keeps the slider's range and the last value shown.
    MySlider *ExistingSlider(int row) const;
    void MarkSliderPending(int row, double lower, double upper, double step);
    void MarkSliderPending(QStandardItem *key, double lower, double upper, double step);
    MySlider *MakePendingSlider(int row);
    void MakeVisibleSliders();
    int RowOfSlider(const QObject *slider) const;
    // Shows v in the row's value cell and moves its slider.
    void ShowValue(int row, double value, const QString &text);
    void NotifyViewChange();

    int m_editingRow = -1;
};
