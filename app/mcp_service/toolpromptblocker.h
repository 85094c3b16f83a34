#pragma once

#include "prompter.h"

// Stands in for the prompter while an MCP tool runs: a tool runs inside a call that may hold
// the access arbiter, and a modal dialog there would run a nested event loop and wait for a
// user who may not be there. Every prompt is refused at once, as if cancelled, and logged;
// a tool answers the agent with an error instead. Install() puts it in place of the prompter
// in use, and the matching Uninstall (or the destructor) puts that one back; installs nest.
// GUI thread only.
class CToolPromptBlocker : public IPrompter
{
public:
    CToolPromptBlocker() = default;
    ~CToolPromptBlocker() override;

    void Install(const QString &toolName);
    void Uninstall();

    // Prompts refused since construction.
    int Refused() const { return m_refused; }

    QMessageBox::StandardButton Message(QWidget *parent, QMessageBox::Icon icon,
                                        const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    bool GetText(QWidget *parent, const QString &title, const QString &label, QString &text,
                 QLineEdit::EchoMode echo) override;
    bool GetItem(QWidget *parent, const QString &title, const QString &label,
                 const QStringList &items, int current, bool editable, QString &item) override;
    bool GetInt(QWidget *parent, const QString &title, const QString &label, int &value,
                int min, int max, int step) override;
    QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override;
    QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override;
    QString GetExistingDirectory(QWidget *parent, const QString &caption,
                                 const QString &dir) override;
    QColor GetColor(const QColor &initial, QWidget *parent, const QString &title) override;
    bool GetFont(QFont &font, QWidget *parent, const QString &title) override;
    int Exec(QDialog *dialog) override;
    QAction *ExecMenu(QMenu *menu, const QPoint &globalPos) override;

private:
    void Refuse(const QString &what);

    IPrompter *m_previous = nullptr;
    int m_depth = 0;
    QString m_toolName;
    int m_refused = 0;
};
