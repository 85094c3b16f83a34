#pragma once

#include <QImage>

#include <cplotqcp.h>

// A layer buffer of the plot held as a QImage rather than QCustomPlot's QPixmap. On the raster
// engine a pixmap is an image underneath, so both give the same pixels; the image lets a dense
// curve write its column bars straight into the buffer's rows (see CPlotGraph::DrawDense)
// instead of handing the painter thousands of one-pixel-wide rectangles.
class CPlotImageBuffer : public QCPAbstractPaintBuffer
{
public:
    CPlotImageBuffer(const QSize &size, double devicePixelRatio);

    QCPPainter *startPainting() override;
    void draw(QCPPainter *painter) const override;
    void clear(const QColor &color) override;

protected:
    void reallocateBuffer() override;

private:
    QImage m_image;
};
