/*
 * Combines a line edit and a button into one cell editor, turning a button click and a Tab key
 * press into signals.
 */
#include "dynrttnameeditor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

DynRttNameEditor::DynRttNameEditor(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    // A tool button: as narrow as its text in every theme.
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(tr("选择变量"));
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    // Focus given to the editor as a whole lands in the line edit, so typing works at once.
    setFocusProxy(m_edit);
    setTabOrder(m_edit, m_button);
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &DynRttNameEditor::selectClicked);
}

QString DynRttNameEditor::Text() const
{
    return m_edit->text();
}

void DynRttNameEditor::SetText(const QString &text)
{
    m_edit->setText(text);
}

bool DynRttNameEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab)
        emit tabPressed();
    // The base returns false, so the line edit still receives the Tab.
    return QWidget::eventFilter(watched, event);
}

void DynRttNameEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height comes from the cell, so the width can follow it only here: height 24 gives 24 by
    // 24.
    m_button->setFixedWidth(height());
    m_button->setFixedHeight(height());
}
