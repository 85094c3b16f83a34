#pragma once

#include "mytableview.h"
#include "varsamples.h"

#include <QColor>
#include <QString>

class FrmRTT;
class VarDef;

// The variable table of the RTT data window: one row per data series of the RTT channel in
// the first eleven watch columns (VarViewColumn 0 to 10), keyed by the series' display name
// in column 7. The description, unit and formula cells are edited in place (RTTDelegate); the
// context menu switches the record view, clears the statistics and, in dynamic RTT, removes
// variables from the configuration. The window's own display records (FrmRTT::FindVarRow)
// give the statistics; a batch's entries are read for their values only. GUI thread only.
class RTTVarView : public MyTableView
{
    Q_OBJECT

public:
    static constexpr int COLUMN_COUNT = VIEW_COL_INTERVAL + 1;

    explicit RTTVarView(QWidget *parent = nullptr);
    ~RTTVarView() override;

    // The eleven header texts in the current language.
    static QStringList HeaderTexts();

    FrmRTT *OwnerRtt() const;

    // Appends a row for the record; nothing for a record without a name or a name shown
    // already.
    void AddRow(const VarDef *var, const QString &desc, quint32 addr, const QString &showType,
                const QString &refresh, const QString &unit, const QString &formula);
    // The newest value of every row that has an entry in the batch, and its record's
    // average, minimum and maximum. The batch holds only the window's own current entries.
    void UpdateValues(const SampleBatch &batch);
    // Column 1 of every row made blank.
    void ClearValues();
    // The context menu's "清空统计": the engine's statistics, the window's records', and the
    // minimum, maximum and average cells.
    void ClearStatistics();

    bool IsShowRecord() const { return m_showRecord; }
    void OnContextMenu(const QPoint &pos) override;

public slots:
    void unitEditFinished();
    void formulaEditFinished();
    void slotColorSelected(const QColor &color);

protected:
    void changeEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // The text of the editor that sent editingFinished once it lost the focus, and the name
    // of the current row; false while the editor still has the focus or without a row.
    bool FinishedEdit(QString &text, QString &name) const;
    void SetShowRecord(bool on);

    bool m_showRecord = false;
};
