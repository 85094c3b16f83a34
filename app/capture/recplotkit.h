#pragma once

#include "recorderparam.h"

#include <cplotkit.h>

#include <QList>
#include <QPoint>
#include <QString>

// The plot of a recorder window: one curve per channel, named after the channel's variable.
// A point's X is the index of the value in what the recorder sent (0, 1, ...), so the
// trigger line lies at an index of this axis. GUI thread only.
class RecPlotKit : public CPlotKit
{
    Q_OBJECT

public:
    explicit RecPlotKit(QWidget *parent = nullptr);
    ~RecPlotKit() override;

    // Appends the values to the curve of that variable at the indexes after its last point;
    // the curve's point count afterwards, 0 when there is no such curve.
    // The value axis fits the first curve drawn after StartRecording, the others widen it.
    int plotRecorderChannel(const QString &name, const QList<double> &values);
    // Empties the curves for a new recording.
    void StartRecording();
    // One curve per channel (configured or not), described as the engine describes the
    // variable; the condition's variable gets none.
    void RebuildGraphs(const RecorderParam &settings);

public slots:
    void contextMenuRequest(const QPoint &pos) override;

signals:
    // "Recorder设置" was chosen.
    void settingsRequested();

private:
    bool m_valueFitted = false;
};
