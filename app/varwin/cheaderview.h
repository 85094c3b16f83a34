#pragma once

#include <QHeaderView>

// The column header of the variable trees and tables. A header measures the texts of its
// sections for its size hint, and drops that hint whenever a section is resized, which a view
// does at each change of its width (the last section stretches): a window laid out a few times
// measured its column titles a few times over, and a project's windows all carry the same
// titles. This header takes the size a section's contents need from the sizes measured before,
// by everything the size depends on (the title, its icon, the font, the sort indicator, the
// orientation and the style), and measures as QHeaderView does. A change of style or style
// sheet (a skin) lets every size be measured again. GUI thread only.
class CHeaderView : public QHeaderView
{
public:
    explicit CHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    // A header set up as the one a tree view makes for itself.
    static CHeaderView *ForTree(QWidget *parent);
    // A header set up as the horizontal one a table view makes for itself.
    static CHeaderView *ForTable(QWidget *parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent *event) override;
};
