#include "cplotimagebuffer.h"

CPlotImageBuffer::CPlotImageBuffer(const QSize &size, double devicePixelRatio)
    : QCPAbstractPaintBuffer(size, devicePixelRatio)
{
    CPlotImageBuffer::reallocateBuffer();
}

QCPPainter *CPlotImageBuffer::startPainting()
{
    auto *painter = new QCPPainter(&m_image);
    // What QCustomPlot's own buffers set, so text and lines come out the same.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    painter->setRenderHint(QPainter::HighQualityAntialiasing);
    QT_WARNING_POP
    return painter;
}

void CPlotImageBuffer::draw(QCPPainter *painter) const
{
    if (painter && painter->isActive())
        painter->drawImage(0, 0, m_image);
}

void CPlotImageBuffer::clear(const QColor &color)
{
    m_image.fill(color);
}

void CPlotImageBuffer::reallocateBuffer()
{
    setInvalidated();
    // The format a pixmap takes once it has been cleared to transparent, as every buffer is
    // before each frame.
    if (!qFuzzyCompare(1.0, mDevicePixelRatio)) {
        m_image = QImage(mSize * mDevicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(mDevicePixelRatio);
    } else {
        m_image = QImage(mSize, QImage::Format_ARGB32_Premultiplied);
    }
}
