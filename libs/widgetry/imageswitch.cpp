/*
 * Keeps a checked flag and the resource path of the image that matches it, and paints that image
 * centred and scaled without distortion. Changing the state or the style picks the path again and
 * schedules a repaint; the image is loaded from that path on each paint. A press of any mouse
 * button flips the state, and no signal reports it.
 */
#include "imageswitch.h"

#include <QPainter>
#include <QPixmap>

ImageSwitch::ImageSwitch(QWidget *parent)
    : QWidget(parent)
    , m_imgOffFile(QStringLiteral(":/image/btncheckoff2.png"))
    , m_imgOnFile(QStringLiteral(":/image/btncheckon2.png"))
    , m_imgFile(m_imgOffFile)
{
}

ImageSwitch::~ImageSwitch() = default;

bool ImageSwitch::getChecked() const
{
    return m_isChecked;
}

ImageSwitch::ButtonStyle ImageSwitch::getButtonStyle() const
{
    return m_buttonStyle;
}

QSize ImageSwitch::sizeHint() const
{
    return QSize(87, 28);
}

QSize ImageSwitch::minimumSizeHint() const
{
    return QSize(87, 28);
}

void ImageSwitch::setChecked(bool isChecked)
{
    if (m_isChecked == isChecked)
        return;
    m_isChecked = isChecked;
    m_imgFile = m_isChecked ? m_imgOnFile : m_imgOffFile;
    update();
}

void ImageSwitch::setButtonStyle(const ImageSwitch::ButtonStyle buttonStyle)
{
    if (m_buttonStyle == buttonStyle)
        return;
    m_buttonStyle = buttonStyle;

    switch (buttonStyle) {
    case ButtonStyle_1:
        m_imgOffFile = QStringLiteral(":/image/btncheckoff1.png");
        m_imgOnFile = QStringLiteral(":/image/btncheckon1.png");
        resize(87, 28);
        break;
    case ButtonStyle_2:
        m_imgOffFile = QStringLiteral(":/image/btncheckoff2.png");
        m_imgOnFile = QStringLiteral(":/image/btncheckon2.png");
        resize(87, 28);
        break;
    case ButtonStyle_3:
        m_imgOffFile = QStringLiteral(":/image/btncheckoff3.png");
        m_imgOnFile = QStringLiteral(":/image/btncheckon3.png");
        resize(96, 38);
        break;
    }

    // The pair of paths may just have changed, so the image for the present state has to be picked
    // again.
    m_imgFile = m_isChecked ? m_imgOnFile : m_imgOffFile;
    update();
    updateGeometry();
}

void ImageSwitch::mousePressEvent(QMouseEvent *event)
{
    // The flag still holds the old state here, hence the images are chosen the other way round
    // than in setChecked.
    Q_UNUSED(event)
    m_imgFile = m_isChecked ? m_imgOffFile : m_imgOnFile;
    m_isChecked = !m_isChecked;
    update();
}

void ImageSwitch::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform);
    const QPixmap image(m_imgFile);
    // A path without a loadable image leaves the widget blank.
    if (image.isNull())
        return;
    const QPixmap scaled = image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRect area = rect();
    // For a width of 87 the centre is 43, so an image 80 wide starts at 3.
    const int left = area.center().x() - scaled.width() / 2;
    const int top = area.center().y() - scaled.height() / 2;
    painter.drawPixmap(left, top, scaled);
}
