#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;

// A window that shows a project's saved rows makes, when first shown, only the rows its view
// can show (HeadRows of them) and keeps the rest back. This asks it for the rest as soon as the
// view could show one of them or the user reaches into the view: when the end of the rows it
// has comes into sight (the view grown, scrolled to the end) and before the first mouse press,
// wheel turn, key, context menu or drag over the view, so that every selection, move, deletion
// and drop sees every row. Once the window has no rows kept back, it does nothing. GUI thread
// only.
class CTailRowsTrigger : public QObject
{
public:
    // makeTail makes every row kept back; hasTail tells whether any is.
    CTailRowsTrigger(QAbstractItemView *view, std::function<bool()> hasTail, std::function<void()> makeTail);

    // The rows to make of a plan for the view as it is now: those that fill its viewport and a
    // few more, at least one.
    static int HeadRows(const QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes the rest when the view, viewportHeight pixels high, shows no row at its bottom line.
    void MakeTailIfEndInSight(int viewportHeight);
    void MakeTail();

    QAbstractItemView *m_view;
    std::function<bool()> m_hasTail;
    std::function<void()> m_makeTail;
};
