/*
 * Builds a filter line with a clear button and delays the filtering until typing pauses. Each
 * Restart begins the single-shot wait anew, and when it runs out the current text goes to the
 * apply function.
 */
#include "varfilterbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

CVarFilterBox::CVarFilterBox(QWidget *form, QGridLayout *grid, int row, int column, int maxWidth,
                             std::function<void(const QString &)> apply)
    : QObject(form), m_edit(new QLineEdit(form)), m_clear(new QPushButton(form)), m_timer(new QTimer(this))
{
    m_edit->setObjectName(QStringLiteral("editFilter"));
    m_edit->setMinimumWidth(200);
    if (maxWidth > 0)
        m_edit->setMaximumWidth(maxWidth);
    m_search = m_edit->addAction(QIcon(QStringLiteral(":/images/search.png")), QLineEdit::LeadingPosition);
    m_clear->setObjectName(QStringLiteral("btnClear"));
    m_clear->setMaximumSize(28, 28);
    m_clear->setIcon(QIcon(QStringLiteral(":/common_images/clean.png")));
    grid->addWidget(m_edit, row, column);
    // The button takes the next column, which the form has to leave free.
    grid->addWidget(m_clear, row, column + 1);

    m_timer->setSingleShot(true);
    m_timer->setInterval(DELAY_MS);
    // The text is read when the timer fires, so the latest one counts: restarts at 0, 60 and 120
    // ms lead to one call at 220 ms.
    connect(m_timer, &QTimer::timeout, this, [this, apply] { apply(m_edit->text()); });
}

void CVarFilterBox::Restart()
{
    if (m_timer->isActive())
        m_timer->stop();
    m_timer->start();
}

// Only empties the box; the filter itself follows when the change of text leads to Restart.
void CVarFilterBox::Clear()
{
    m_edit->clear();
}

void CVarFilterBox::Retranslate()
{
    m_edit->setToolTip(QCoreApplication::translate("CVarFilterBox", "过滤条件(支持正则表达式)"));
    m_edit->setPlaceholderText(QCoreApplication::translate("CVarFilterBox", "请输入过滤条件"));
    m_clear->setText(QString());
    m_clear->setToolTip(QCoreApplication::translate("CVarFilterBox", "清空过滤"));
}
