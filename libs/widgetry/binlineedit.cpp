/*
 * Lets the user set a path by typing, browsing or dropping a file, with UrlDrop handling the
 * dragged data. A browsed path is announced through pathchanged first and shown in the edit
 * afterwards.
 */
#include "binlineedit.h"

#include "urldrop.h"
#include "widgetrylog.h"

#include <QFileDialog>
#include <QPushButton>
#include <QWidgetAction>

BinLineEdit::BinLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(tr("请输入或浏览文件路径"));
    setAcceptDrops(true);

    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setMaximumWidth(30);
    m_browse->setCursor(Qt::PointingHandCursor);
    auto *action = new QWidgetAction(this);
    action->setDefaultWidget(m_browse);
    addAction(action, QLineEdit::TrailingPosition);
    connect(m_browse, &QPushButton::clicked, this, &BinLineEdit::slotBrowse);
}

void BinLineEdit::slotBrowse()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("选择文件"), text(),
                                                      QStringLiteral("*.x (*.*)"));
    // A cancelled dialog returns an empty path, which leaves the current text in place and emits
    // nothing.
    if (path.isEmpty())
        return;
    emit pathchanged(path);
    setText(path);
}

void BinLineEdit::dragEnterEvent(QDragEnterEvent *event)
{
    UrlDrop::AcceptUrls(event);
}

// The base handler is not called, so the text cursor does not follow the drag.
void BinLineEdit::dragMoveEvent(QDragMoveEvent *event)
{
    Q_UNUSED(event)
    qCDebug(lcWidgetry) << "BinLineEdit::dragMoveEvent";
}

void BinLineEdit::dropEvent(QDropEvent *event)
{
    UrlDrop::TakeFirstLocalFile(this, event);
}
