#pragma once

#include "widgetry_global.h"

#include <QLabel>

// A label that reports left-button presses as clicked() and right-button presses through
// the rightButtonClicked() hook, and carries a free text tag.
class WIDGETRY_EXPORT CustomLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CustomLabel(QWidget *parent = nullptr);
    ~CustomLabel() override;

    QString GetTag() const;
    void SetTag(const QString &tag);
    void setTextUnderline(const QString &text);

    // Called on a right-button press; does nothing unless a subclass overrides it.
    virtual void rightButtonClicked();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_tag;
};
