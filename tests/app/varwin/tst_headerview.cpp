// The column header of the variable trees and tables: set up as the headers Qt's views make
// for themselves, and sizing each section as QHeaderView does, also after its title, icon or
// font changed and in another header with the same titles.
#include "cheaderview.h"

#include <QApplication>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace {

// What tells one header's setup from another's.
QStringList Setup(const QHeaderView *header)
{
    // Each property becomes a string of its name and value, so a failed comparison of two lists
    // prints the property that differs and not just a position. The resize mode is read from
    // section 0, so the header must already have a model with at least one column.
    QStringList setup;
    setup << QStringLiteral("movable %1").arg(header->sectionsMovable())
          << QStringLiteral("first movable %1").arg(header->isFirstSectionMovable())
          << QStringLiteral("clickable %1").arg(header->sectionsClickable())
          << QStringLiteral("highlight %1").arg(header->highlightSections())
          << QStringLiteral("stretch last %1").arg(header->stretchLastSection())
          << QStringLiteral("cascading %1").arg(header->cascadingSectionResizes())
          << QStringLiteral("alignment %1").arg(int(header->defaultAlignment()))
          << QStringLiteral("sort shown %1").arg(header->isSortIndicatorShown())
          << QStringLiteral("elide %1").arg(int(header->textElideMode()))
          << QStringLiteral("orientation %1").arg(int(header->orientation()))
          << QStringLiteral("focus %1").arg(int(header->focusPolicy()))
          << QStringLiteral("resize mode %1").arg(int(header->sectionResizeMode(0)))
          << QStringLiteral("default size %1").arg(header->defaultSectionSize())
          << QStringLiteral("minimum size %1").arg(header->minimumSectionSize())
          << QStringLiteral("maximum size %1").arg(header->maximumSectionSize());
    return setup;
}

// Headers that tell the size of a section's contents.
class PlainProbe : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;
    // sectionSizeFromContents is protected in QHeaderView, and a subclass is the way to call it.
    // This one leaves the calculation to Qt and so supplies the expected sizes.
    QSize Measured(int section) const { return sectionSizeFromContents(section); }
};

// The same opening for the class under test. The two probes must stay alike in everything but
// their base, or the comparison would measure the probes.
class OurProbe : public CHeaderView
{
public:
    using CHeaderView::CHeaderView;
    QSize Measured(int section) const { return sectionSizeFromContents(section); }
};

QStandardItemModel *Titles(QObject *parent)
{
    // No rows are needed, since only the header's data is measured. The parent owns the model.
    auto *model = new QStandardItemModel(0, 4, parent);
    // The four titles cover different cases: Chinese text, a short word, no text at all and a long
    // text. Only section 1 starts with an icon.
    model->setHorizontalHeaderLabels({QStringLiteral("变量名称"), QStringLiteral("Value"), QString(),
                                      QStringLiteral("A rather long column title")});
    QPixmap icon(12, 12);
    icon.fill(Qt::red);
    model->setHeaderData(1, Qt::Horizontal, QIcon(icon), Qt::DecorationRole);
    return model;
}

} // namespace

class tst_HeaderView : public QObject
{
    Q_OBJECT

private slots:
    void setUpAsTheViewsOwn();
    void sectionsSizedAsQHeaderViewSizesThem();
};

void tst_HeaderView::setUpAsTheViewsOwn()
{
    // The headers that Qt makes for these two views are the reference. Nothing is set on them but
    // the model.
    QTreeView tree;
    QTableView table;
    QStandardItemModel model(0, 3);
    tree.setModel(&model);
    table.setModel(&model);
    CHeaderView *forTree = CHeaderView::ForTree(nullptr);
    CHeaderView *forTable = CHeaderView::ForTable(nullptr);
    QTreeView ourTree;
    QTableView ourTable;
    // A view takes ownership of the header it is given, so the two made with a null parent are not
    // deleted here. The models are set afterwards, because without sections there is no section 0
    // for Setup to ask about.
    ourTree.setHeader(forTree);
    ourTable.setHorizontalHeader(forTable);
    ourTree.setModel(&model);
    ourTable.setModel(&model);
    QCOMPARE(Setup(forTree), Setup(tree.header()));
    QCOMPARE(Setup(forTable), Setup(table.horizontalHeader()));
}

void tst_HeaderView::sectionsSizedAsQHeaderViewSizesThem()
{
    // The window owns the model and the three views. It is also their common ancestor, so one
    // style sheet set on it reaches all three headers.
    QWidget window;
    auto *model = Titles(&window);
    auto *plain = new QTreeView(&window);
    auto *ours = new QTreeView(&window);
    auto *again = new QTreeView(&window); // the same titles in a second header of this kind
    auto *plainHeader = new PlainProbe(Qt::Horizontal, plain);
    auto *ourHeader = new OurProbe(Qt::Horizontal, ours);
    auto *againHeader = new OurProbe(Qt::Horizontal, again);
    plain->setHeader(plainHeader);
    ours->setHeader(ourHeader);
    again->setHeader(againHeader);
    for (QTreeView *view : {plain, ours, again})
        view->setModel(model);
    // The plain header gives the expected size of a section, then both of our headers must give
    // the same. The checks return from this lambda only, so after a failure the later steps still
    // run, including the one that clears the application's style sheet. Changes are never undone
    // between font and icon steps, so each step is measured on top of those before it.
    const auto compare = [&](const QString &step) {
        for (int section = 0; section < model->columnCount(); ++section) {
            const QSize expected = plainHeader->Measured(section);
            for (const OurProbe *header : {ourHeader, againHeader}) {
                const QSize measured = header->Measured(section);
                QVERIFY2(measured == expected, qPrintable(QStringLiteral("%1, section %2: %3x%4, QHeaderView %5x%6")
                                                              .arg(step)
                                                              .arg(section)
                                                              .arg(measured.width())
                                                              .arg(measured.height())
                                                              .arg(expected.width())
                                                              .arg(expected.height())));
            }
        }
        QCOMPARE(ourHeader->sizeHint(), plainHeader->sizeHint());
    };
    compare(QStringLiteral("as made"));
    // Section 0 has been measured already, so a size kept from the first step would now be wrong.
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("A title longer than the one before"), Qt::DisplayRole);
    compare(QStringLiteral("renamed"));
    // Section 3 has no icon and stays without one, while section 2, which has no title, gets an
    // icon of 40 by 30 pixels that alone decides its content.
    model->setHeaderData(3, Qt::Horizontal, QVariant(), Qt::DecorationRole);
    QPixmap large(40, 30);
    large.fill(Qt::blue);
    model->setHeaderData(2, Qt::Horizontal, QIcon(large), Qt::DecorationRole);
    compare(QStringLiteral("icons changed"));
    // The decoration may also be a bare QPixmap, which is another type inside the QVariant than
    // the QIcon used so far.
    model->setHeaderData(3, Qt::Horizontal, large, Qt::DecorationRole);
    compare(QStringLiteral("a pixmap for an icon"));
    QFont font = window.font();
    font.setPointSize(font.pointSize() * 2);
    for (QTreeView *view : {plain, ours, again})
        view->header()->setFont(font);
    compare(QStringLiteral("larger font"));
    QFont italic = font;
    italic.setItalic(true);
    // A section's font role takes the place of the header's font. It is derived from the doubled
    // font, so section 1 differs from the others by the italics only.
    model->setHeaderData(1, Qt::Horizontal, italic, Qt::FontRole);
    compare(QStringLiteral("a section's own font"));
    for (QTreeView *view : {plain, ours, again})
        view->header()->setSortIndicatorShown(true);
    compare(QStringLiteral("sort indicator shown"));
    // A skin's style sheet, and another one after it (the headers keep their style objects).
    window.setStyleSheet(QStringLiteral("QHeaderView::section { padding: 2px 6px; }"));
    compare(QStringLiteral("a style sheet"));
    // The left and right padding together go from 12 to 60 pixels, so a size kept from the
    // previous sheet would be clearly too small.
    window.setStyleSheet(QStringLiteral("QHeaderView::section { padding: 9px 30px; }"));
    compare(QStringLiteral("another style sheet"));
    // The window's sheet goes first, so that the next sizes come from the application's sheet
    // alone.
    window.setStyleSheet(QString());
    qApp->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 4px 12px; }"));
    compare(QStringLiteral("the application's style sheet"));
    qApp->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 1px 40px; }"));
    compare(QStringLiteral("the application's next style sheet"));
    // The application's sheet would outlive this test function, so it is cleared here, and the
    // sizes must follow once more.
    qApp->setStyleSheet(QString());
    compare(QStringLiteral("no style sheet"));
}

QTEST_MAIN(tst_HeaderView)
#include "tst_headerview.moc"
