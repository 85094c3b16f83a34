/*
 * Builds the widget tree of a form around a plot that the caller has already made. A grid holds
 * the splitter in its first row and the labels with the button in its second. The form owns the
 * widgets made here through Qt's parent links, and the members are plain pointers to them.
 */
#include "captureformui.h"

#include "plotdatatable.h"
#include "uihelpers.h"

#include <cplotkit.h>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>

void CaptureFormUi::setupUi(QWidget *form, CPlotKit *plot)
{
    gridLayout = new QGridLayout(form);
    SetLayoutSpacing(gridLayout, 0);
    splitter = new QSplitter(Qt::Horizontal, form);
    splitter->setObjectName(QStringLiteral("splitter"));
    PlacePlotAndDataTable(splitter, plot);
    gridLayout->addWidget(splitter, 0, 0);

    horizontalLayout = new QHBoxLayout;
    labelCond = new QLabel(form);
    labelCond->setObjectName(QStringLiteral("labelCond"));
    labelCond->setFrameShape(QFrame::StyledPanel);
    labelStatus = new QLabel(form);
    labelStatus->setObjectName(QStringLiteral("labelStatus"));
    labelStatus->setFrameShape(QFrame::StyledPanel);
    btnStart = new QPushButton(form);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    horizontalLayout->addWidget(labelCond);
    horizontalLayout->addWidget(labelStatus);
    // The spacer takes the spare width, keeping both labels at the left and the button at the
    // right.
    horizontalLayout->addItem(new QSpacerItem(318, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(btnStart);
    gridLayout->addLayout(horizontalLayout, 1, 0);

    plot->InitParentFrm(form);
}
