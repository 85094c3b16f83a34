#pragma once

#include "colorpool.h"
#include "cplotgraph.h"
#include "dyntablewidget.h"
#include "graphparam.h"
#include "xfilterparam.h"
#include "xscrollparam.h"

#include <translations.h>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

#include <cplotqcp.h>

class QMenu;
class QRubberBand;

// The plot widget of the curve, trigger, recorder, RTT and FFT windows: a QCustomPlot whose
// curves (CPlotGraph) are keyed by variable name, spread over sub-plots (axis rectangles, all
// sharing one X range), each curve on the left or the right value axis of its sub-plot.
// Around it: a legend per sub-plot, a data table beside the plot (DynTableWidget), measuring
// cursors with tracers, vertical marker lines and labels, CSV import and export of the curve
// data (CPlotCsv), PNG export and the settings dialog (GraphSet). The program subclasses it and
// overrides the context menu, the drop handler and GetRealDuration.
//
// Drawing: QueueReplot coalesces every request into one replot per frame (at most one per
// kMinFrameMs) and none while the widget is hidden; a plot shown again or resized redraws once,
// when it is next painted (a page of docks laid out many times over draws each plot once). Callers
// append a batch to each curve and then ask for one queued replot, never one per sample.
//
// Mouse: left drag pans, the wheel zooms, a click selects a curve (Ctrl for several), a click
// on a legend entry selects its curve; a right drag zooms to the rectangle drawn, after which
// the skip-next-menu flag keeps the context menu from opening on that release. In measure mode
// two cursors (A and B) can be dragged; each marks every visible curve with a tracer and its
// value, the table shows the values at A and B and their difference, and a label gives ΔX.
//
// Modal interactions (file choosers, colour dialog, message boxes, GraphSet) go through the
// program's prompter (prompter.h). GUI thread only.
class CPlotKit : public QCustomPlot
{
    Q_OBJECT

public:
    static constexpr int kMaxSubs = 32;
    static constexpr int kMaxSubCols = 4;
    static constexpr int kMinFrameMs = 15;

    explicit CPlotKit(QWidget *parent = nullptr);
    ~CPlotKit() override;

    // Set-up.
    void InitParentFrm(QWidget *form);
    QWidget *GetParentFrm() const { return m_parentFrm; }
    // The table beside the plot; hidden until ShowTableData.
    void InitDataWidget(DynTableWidget *table);
    // The same for a table that make gives when it is first needed (shown, or asked for): a
    // plot whose table is never shown makes none.
    using DataWidgetMaker = std::function<DynTableWidget *()>;
    void InitDataWidget(const DataWidgetMaker &make);
    // Makes the table when it is still to be made.
    DynTableWidget *GetDataWidget();
    bool HasDataWidget() const { return m_table || m_makeTable; }
    // Switches the component's own texts; 0 Chinese, 1 English. One translator per process.
    void LoadLanguage(enumLanguage language);
    void UpdateAppFont();
    void UpdateAppFont(const QFont &font);

    // Curves. AddGraph puts a new curve on sub-plot subIndex (made when missing, at most
    // kMaxSubs), on the right value axis when ySide is 1, in the colour named by color or, for
    // "" or an invalid name, the first pool colour no curve uses yet. A name that is already
    // a curve gets no second curve: the existing one is returned unchanged. An empty name adds
    // nothing and returns null.
    CPlotGraph *AddGraph(const QString &name, const QString &desc, int subIndex,
                         const QString &color, int ySide);
    CPlotGraph *FindGraph(const QString &name) const;
    // The curves in plot order.
    QList<CPlotGraph *> Graphs() const;
    CPlotGraph *GraphAt(int index) const;
    void removeAllGraphs();
    // Empties every curve (and its pendingValues), the markers and the cursors.
    void ClearGraphData();
    void UpdateTableData();
    // Display name := "baseDesc", or the variable name when that is empty.
    void UpdateGraphDisplayName();
    void SetPlotColor(const QString &name, const QColor &color);
    // Selected curves are drawn in their own colour, two pixels wide.
    void CustomizeGraphSelectionDocrator();
    // Applies GraphParam lineStyle and scatterStyle to every curve.
    void UpdateLineStyle();
    QStringList GetSelectedNames() const;

    // Sub-plots, numbered from 0 in layout order; sub-plot 0 always exists.
    int AddSub();
    int GetSubCount() const { return m_subs.size(); }
    QCPAxisRect *GetSubRect(int index) const;
    int GetSubIndexForGraph(const QCPAbstractPlottable *graph) const;
    // The sub-plot under a widget position; 0 when there is none.
    int GetSubIndexForPos(const QPoint &pos) const;
    // Moves a curve, keeping its axis side; sub-plots up to index are made when missing.
    void MoveToSub(QCPGraph *graph, int index);
    // Removes empty sub-plots and numbers the others 0, 1, ... in their order, each keeping
    // its value ranges.
    void CompactSubs();
    // Removes the empty sub-plots at the end; the indexes of the others stay.
    void RemoveEmptySub();
    // subMode on: one sub-plot per curve in plot order, in subCols columns; off: every curve
    // in sub-plot 0.
    void SwitchSubMode();
    int GetYAxisSide(const QCPAbstractPlottable *graph) const;
    void ToggleYAxis(QCPGraph *graph, int side);
    // Shows each sub-plot's right axis only while a curve uses it.
    void UpdateRightAxisVisible();
    void SetKeyRange(double lower, double upper);
    QCPRange GetKeyRange() const;
    // Fits the curve's value axis to its points in the visible key range. onlyEnlarge looks at
    // the points appended since the last fit only and never shrinks the axis.
    void FitValueAxis(CPlotGraph *graph, bool onlyEnlarge);

    // Settings, read and written in place; the setters apply the record.
    GraphParam &GetGraphParam() { return m_graphParam; }
    const GraphParam &GetGraphParam() const { return m_graphParam; }
    void SetGraphParam(const GraphParam &param);
    XScrollParam &GetXScrollParam() { return m_xScroll; }
    const XScrollParam &GetXScrollParam() const { return m_xScroll; }
    void SetXScrollParam(const XScrollParam &param);
    XFilterParam &GetXFilterParam() { return m_xFilter; }
    const XFilterParam &GetXFilterParam() const { return m_xFilter; }
    void SetXFilterParam(const XFilterParam &param);
    // After scrollType or the trigger changed: the trigger seeds again from the next sample.
    void UpdateXScrollParam();
    // The settings dialog; true when accepted and applied.
    bool GraphSet();

    bool IsLegendVisible() const { return m_legendVisible; }
    void SetLegendVisible(bool visible);
    bool IsTableShown() const { return m_tableShown; }
    void ShowTableData();
    void HideTableData();
    bool IsSkipNextMenu() const { return m_skipNextMenu; }
    void SetSkipNextMenu(bool skip) { m_skipNextMenu = skip; }

    // Tools.
    void RescaleAll();
    bool IsMeasureMode() const { return m_measureMode; }
    void ToggleMeasureMode();
    // Enters measure mode with the cursors at these keys.
    void SetMeasureCursors(double keyA, double keyB);
    bool GetMeasureCursors(double &keyA, double &keyB) const;
    // Ends measuring: cursors, tracers and their labels go.
    void ClearTracers();
    // Empties the legend of every sub-plot.
    void ClearLegends();
    // Back to one sub-plot, every curve in it.
    void ClearLayout();
    // fileUrl "" asks for a file; otherwise a file URL ("file:///...") as a drop brings it.
    bool ImportData(const QString &fileUrl = QString());
    bool ExportData();
    bool ExportGraph();
    // The same without dialogs; failures return false with a message in error.
    bool ImportDataFile(const QString &path, QString &error);
    bool ExportDataFile(const QString &path, QString &error) const;
    // width or height 0: the widget's size.
    bool ExportGraphFile(const QString &path, int width, int height, QString &error);
    // Before an acquisition: markers and cursors go, the trigger seeds again, and with an
    // xCount above 0 the X axis shows 0 .. xCount steps.
    void StartPlot();
    void ShowVerticalLine(double x);
    void ShowTextLabel(double x, const QString &text);

    void QueueReplot();

    // Seconds between two samples, 0 when unknown; the measure label uses it in sample mode.
    virtual double GetRealDuration() const;

public slots:
    virtual void contextMenuRequest(const QPoint &pos);

signals:
    // The measuring cursors moved, appeared or went.
    void measureChanged();
    // ImportDataFile replaced or added the points of these curves.
    void sigCurvesImported(const QList<CPlotGraph *> &graphs);

protected:
    // The component's own menu, as contextMenuRequest shows it.
    void BuildContextMenu(QMenu &menu);
    // Menu entries that the program's plots share, each acting on this plot. A checkable
    // entry whose handler gets the new check state when it is chosen:
    static QAction *AddCheckableEntry(QMenu &menu, const QString &text, bool checked,
                                      const std::function<void(bool)> &handler);
    // "显示图例", checked while the legend shows.
    QAction *AddLegendEntry(QMenu &menu);
    // "多子图显示" (GraphParam subMode) and the submenu "子图列数" with 1 to kMaxSubCols
    // (subCols; applied at once in sub-plot mode).
    void AddSubModeEntries(QMenu &menu);
    // "查看数据", checked while the data table shows.
    QAction *AddTableEntry(QMenu &menu);
    // Parses a file URL text (one URL, scheme file) into a local path.
    static bool PathFromUrlText(const QString &urlText, QString &path, QString &error);

    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class CPlotGraph;

    struct Marker
    {
        double x = 0.0;
        QString text; // empty: a vertical line
    };

    void SetupSub(QCPAxisRect *rect, QCPLegend *legend);
    void UpdateRightAxisVisible(QCPAxisRect *rect);
    void DecorateSelection(QCPGraph *curve);
    // The colour for a new curve (added): a pool colour unlike every other curve's (see the
    // definition).
    QColor FreeColor(const QCPGraph *added) const;
    QCPAxisRect *CreateSub();
    void RemoveLastSub();
    void ApplyLayout();
    void SubsChanged();
    void MoveGraphTo(QCPGraph *graph, int index, int side);
    void CopyValueRanges(int from, int to);
    QCPLegend *LegendOf(const QCPAbstractPlottable *graph) const;
    void SyncKeyRange(QCPAxis *source, const QCPRange &range);
    double KeyUnit() const;
    QCPRange Padded(const QCPRange &range) const;
    void UsePaintBuffers();
    void FitSubValueAxes(int index);

    void GraphDestroyed(CPlotGraph *graph);
    void OnSelectionChangedByUser();
    // The curve whose legend entry, else whose line, lies under pos; null when none.
    CPlotGraph *CurveAt(const QPoint &pos) const;
    // A right press on a curve or its legend entry that is not selected selects it alone, so
    // that the menu the release opens acts on it; on a selected one the selection stays.
    void SelectForMenu(const QPoint &pos);
    void PrepareFrame();
    void PrepareDenseCurves();
    void UpdateScatter();
    void UpdateLegends();
    void RefreshTableValues();

    void DeleteItems(QList<QPointer<QCPAbstractItem>> &items);
    void RebuildMarkers();
    void RebuildCursors();
    void DeleteCursorItems();
    void UpdateCursorTexts();
    void MoveCursor(int which, double key);
    int CursorNear(const QPoint &pos) const;
    void ReplotCursors();

    QPointer<QWidget> m_parentFrm;
    QPointer<DynTableWidget> m_table;
    DataWidgetMaker m_makeTable;
    QList<QCPAxisRect *> m_subs;
    QList<QCPLegend *> m_legends;
    // The curves by their variable's name: a plot of n curves is built and searched without
    // walking all of them for each.
    QHash<QString, CPlotGraph *> m_graphsByName;
    QList<QCPMarginGroup *> m_marginGroups;
    QCPLayer *m_markLayer = nullptr;
    QFont m_font;

    GraphParam m_graphParam;
    XScrollParam m_xScroll;
    XFilterParam m_xFilter;

    bool m_legendVisible = true;
    bool m_tableShown = false;
    bool m_skipNextMenu = false;
    bool m_syncingKeys = false;

    QList<Marker> m_markers;
    QList<QPointer<QCPAbstractItem>> m_markerItems;

    bool m_measureMode = false;
    double m_cursorKey[2] = {0.0, 0.0};
    QList<QPointer<QCPAbstractItem>> m_cursorItems;
    QList<QPointer<QCPItemStraightLine>> m_cursorLines[2];
    QList<QPointer<QCPItemText>> m_cursorLabels[2];
    QList<QPointer<QCPItemTracer>> m_tracers[2];
    QList<QPointer<QCPItemText>> m_tracerTexts[2];
    QPointer<QCPItemText> m_deltaText;
    int m_dragCursor = -1;

    QPoint m_pressPos;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QRubberBand *m_zoomBand = nullptr;

    QTimer m_replotTimer;
    QElapsedTimer m_sinceReplot;
    bool m_replotWhenShown = false;
    // The buffers are out of date (size or content): the next paint replots first.
    bool m_replotOnPaint = false;
    QElapsedTimer m_sinceTableRefresh;
};
