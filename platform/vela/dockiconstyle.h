#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The application's style with the icons of the dock title bars made once. A dock asks the
// style for its float and close icons whenever it lays out, measures or paints its title bar,
// a few times per dock at every re-layout, and the styles draw these icons anew each time
// (the desktop style reads them from images): with a hundred docks that was a tenth of a
// project load. This style hands out the icons its base style made the first time they were
// asked for, and gives no animation time to what a main window places in its dock and tool-bar
// areas (docks, their tab bars, tool bars) while it does not animate them or is hidden;
// everything else is the base style's own. GUI thread only.
class CDockIconStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // base null: the style the application would choose itself (the desktop's or the one
    // named on the command line).
    explicit CDockIconStyle(QStyle *base = nullptr);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // Makes the application's style one of these over the style it would have, once per
    // application (again only when the application's style was replaced since). Called before
    // the windows are built, so that none is polished twice.
    static void Install();

private:
    mutable QHash<int, QIcon> m_icons;
};
