/*
 * Routes modal interactions through one replaceable object. Callers fetch it with Prompter(),
 * which hands out the installed prompter or, when there is none, the built-in one that runs the Qt
 * dialogs. The four shorthand boxes all end in the virtual Message(), so a replacement that
 * implements Message() receives them too. Input dialogs write their in-out argument only on
 * confirmation.
 */
#include "prompter.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>

IPrompter::~IPrompter() = default;

void IPrompter::Information(QWidget *parent, const QString &title, const QString &text)
{
    // The result is dropped because OK is the only button offered.
    Message(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void IPrompter::Warning(QWidget *parent, const QString &title, const QString &text)
{
    Message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void IPrompter::Critical(QWidget *parent, const QString &title, const QString &text)
{
    Message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton IPrompter::Question(QWidget *parent, const QString &title,
                                                const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return Message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

namespace {

// Shows the real Qt dialogs.
class DialogPrompter : public IPrompter
{
public:
    QMessageBox::StandardButton Message(QWidget *parent, QMessageBox::Icon icon,
                                        const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        // NoButton matches no button in the box, so Qt then picks the default itself.
        box.setDefaultButton(defaultButton);
        // A result of -1 means the box ended without a button, so there is no clicked button to
        // map back.
        if (box.exec() == -1)
            return QMessageBox::NoButton;
        return box.standardButton(box.clickedButton());
    }

    bool GetText(QWidget *parent, const QString &title, const QString &label, QString &text,
                 QLineEdit::EchoMode echo) override
    {
        bool ok = false;
        // A cancelled dialog returns an empty string, so the answer replaces the caller's text
        // only when ok is set. A confirmed empty text still counts as an answer.
        const QString answer = QInputDialog::getText(parent, title, label, echo, text, &ok);
        if (ok)
            text = answer;
        return ok;
    }

    bool GetItem(QWidget *parent, const QString &title, const QString &label,
                 const QStringList &items, int current, bool editable, QString &item) override
    {
        bool ok = false;
        // The preselection comes from the index, not from item. With editable set, the answer may
        // be a text that is not in items.
        const QString answer =
            QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
        if (ok)
            item = answer;
        return ok;
    }

    bool GetInt(QWidget *parent, const QString &title, const QString &label, int &value,
                int min, int max, int step) override
    {
        bool ok = false;
        // On cancel Qt returns the initial value, so only ok tells a cancel from an unchanged
        // number.
        const int answer = QInputDialog::getInt(parent, title, label, value, min, max, step, &ok);
        if (ok)
            value = answer;
        return ok;
    }

    QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }

    QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter) override
    {
        // With the default options the dialog itself asks before an existing file is chosen.
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }

    QString GetExistingDirectory(QWidget *parent, const QString &caption,
                                 const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }

    QColor GetColor(const QColor &initial, QWidget *parent, const QString &title) override
    {
        return QColorDialog::getColor(initial, parent, title);
    }

    bool GetFont(QFont &font, QWidget *parent, const QString &title) override
    {
        bool ok = false;
        // A cancel gives back the initial font, so ok decides.
        const QFont answer = QFontDialog::getFont(&ok, font, parent, title);
        if (ok)
            font = answer;
        return ok;
    }

    // A null dialog counts as rejected, so callers take their cancel path.
    int Exec(QDialog *dialog) override { return dialog ? dialog->exec() : QDialog::Rejected; }

    QAction *ExecMenu(QMenu *menu, const QPoint &globalPos) override
    {
        // A null menu looks like one closed without a choice.
        return menu ? menu->exec(globalPos) : nullptr;
    }
};

DialogPrompter g_dialogPrompter;
IPrompter *g_prompter = nullptr;

} // namespace

IPrompter &Prompter()
{
    return g_prompter ? *g_prompter : g_dialogPrompter;
}

void SetPrompter(IPrompter *prompter)
{
    // Only the pointer is kept: the prompter must stay alive until another one or null is
    // installed.
    g_prompter = prompter;
}
