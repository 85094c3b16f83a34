/*
 * Acts on a mouse press before passing it on to QLabel, and underlines by wrapping the text in a
 * rich-text tag, so under the default text format markup inside that text is interpreted too.
 */
#include "customlabel.h"

#include <QMouseEvent>

CustomLabel::CustomLabel(QWidget *parent)
    : QLabel(parent)
{
}

CustomLabel::~CustomLabel() = default;

QString CustomLabel::GetTag() const
{
    return m_tag;
}

void CustomLabel::SetTag(const QString &tag)
{
    m_tag = tag;
}

void CustomLabel::setTextUnderline(const QString &text)
{
    setText(QStringLiteral("<u>%1</u>").arg(text));
}

void CustomLabel::rightButtonClicked()
{
}

void CustomLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    else if (event->button() == Qt::RightButton)
        rightButtonClicked();
    QLabel::mousePressEvent(event);
}
