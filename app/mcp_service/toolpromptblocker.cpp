/*
 * Replaces the global prompter for the duration of a tool run and answers each prompt with its
 * cancel value. The outermost Install saves the prompter in use and the last Uninstall restores
 * it, with m_depth counting the levels between. Each override goes through Refuse, which counts
 * and logs the prompt, and returns without opening a window.
 */
#include "toolpromptblocker.h"

#include <QDialog>
#include <QtDebug>

CToolPromptBlocker::~CToolPromptBlocker()
{
    // Collapses the open levels, say 3, to 1, so that the one Uninstall below reaches 0 and the
    // prompter no longer points to the dying object.
    if (m_depth > 0) {
        m_depth = 1;
        Uninstall();
    }
}

void CToolPromptBlocker::Install(const QString &toolName)
{
    // A nested call only counts: saving again would store this object as its own predecessor. The
    // log keeps the outermost tool name.
    if (m_depth++ > 0)
        return;
    m_toolName = toolName;
    m_previous = &Prompter();
    SetPrompter(this);
}

void CToolPromptBlocker::Uninstall()
{
    // The zero test comes first, so an unmatched call returns without driving the depth negative.
    if (m_depth == 0 || --m_depth > 0)
        return;
    SetPrompter(m_previous);
    m_previous = nullptr;
}

void CToolPromptBlocker::Refuse(const QString &what)
{
    ++m_refused;
    qWarning().noquote() << QStringLiteral("MCP工具 %1 执行期间拒绝弹出对话框: %2")
                                .arg(m_toolName, what);
}

QMessageBox::StandardButton CToolPromptBlocker::Message(QWidget *, QMessageBox::Icon,
                                                        const QString &title, const QString &,
                                                        QMessageBox::StandardButtons,
                                                        QMessageBox::StandardButton)
{
    Refuse(title);
    // NoButton rather than the default button, so a default of Yes cannot pass as consent.
    return QMessageBox::NoButton;
}

bool CToolPromptBlocker::GetText(QWidget *, const QString &title, const QString &, QString &,
                                 QLineEdit::EchoMode)
{
    Refuse(title);
    // The caller's text keeps its value; only false tells that nothing was entered.
    return false;
}

bool CToolPromptBlocker::GetItem(QWidget *, const QString &title, const QString &,
                                 const QStringList &, int, bool, QString &)
{
    Refuse(title);
    return false;
}

bool CToolPromptBlocker::GetInt(QWidget *, const QString &title, const QString &, int &, int,
                                int, int)
{
    Refuse(title);
    return false;
}

QString CToolPromptBlocker::GetOpenFileName(QWidget *, const QString &caption, const QString &,
                                            const QString &)
{
    Refuse(caption);
    return QString();
}

QString CToolPromptBlocker::GetSaveFileName(QWidget *, const QString &caption, const QString &,
                                            const QString &)
{
    Refuse(caption);
    return QString();
}

QString CToolPromptBlocker::GetExistingDirectory(QWidget *, const QString &caption,
                                                 const QString &)
{
    Refuse(caption);
    return QString();
}

QColor CToolPromptBlocker::GetColor(const QColor &, QWidget *, const QString &title)
{
    Refuse(title);
    return QColor();
}

bool CToolPromptBlocker::GetFont(QFont &, QWidget *, const QString &title)
{
    Refuse(title);
    return false;
}

int CToolPromptBlocker::Exec(QDialog *dialog)
{
    Refuse(dialog ? dialog->windowTitle() : QString());
    return QDialog::Rejected;
}

QAction *CToolPromptBlocker::ExecMenu(QMenu *, const QPoint &)
{
    Refuse(QStringLiteral("menu"));
    return nullptr;
}
