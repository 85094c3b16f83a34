#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// Every modal interaction of the program's windows and tools goes through the one prompter:
// message boxes, input dialogs, file and folder choosers, the colour and font dialogs, the
// program's own modal dialogs (Exec) and context menus (ExecMenu). The default prompter shows the real dialog; tests
// install a scripted one (tests/support/fakes/fakeprompter.h) and never enter a modal loop.
// GUI thread only.
class IPrompter
{
public:
    virtual ~IPrompter();

    // A message box with the given icon, buttons and default button; the button pressed,
    // QMessageBox::NoButton (or the escape button) when it is closed otherwise.
    virtual QMessageBox::StandardButton Message(QWidget *parent, QMessageBox::Icon icon,
                                                const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;

    // QInputDialog::getText: true and the text when confirmed; text holds the default on entry.
    virtual bool GetText(QWidget *parent, const QString &title, const QString &label,
                         QString &text, QLineEdit::EchoMode echo = QLineEdit::Normal) = 0;
    // QInputDialog::getItem: true and the chosen item when confirmed.
    virtual bool GetItem(QWidget *parent, const QString &title, const QString &label,
                         const QStringList &items, int current, bool editable,
                         QString &item) = 0;
    // QInputDialog::getInt: true and the value when confirmed; value holds the default.
    virtual bool GetInt(QWidget *parent, const QString &title, const QString &label,
                        int &value, int min, int max, int step = 1) = 0;

    // File and folder choosers: the chosen path, "" when cancelled.
    virtual QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter) = 0;
    virtual QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter) = 0;
    virtual QString GetExistingDirectory(QWidget *parent, const QString &caption,
                                         const QString &dir) = 0;

    // Colour dialog: an invalid colour when cancelled.
    virtual QColor GetColor(const QColor &initial, QWidget *parent, const QString &title) = 0;
    // Font dialog: true and the font when confirmed.
    virtual bool GetFont(QFont &font, QWidget *parent, const QString &title) = 0;

    // Runs one of the program's own modal dialogs; QDialog::Accepted or QDialog::Rejected.
    // The caller owns the dialog and reads its fields afterwards.
    virtual int Exec(QDialog *dialog) = 0;

    // Runs a popup menu at a global position (QMenu::exec): the chosen action, already
    // triggered, or null when the menu was closed without a choice.
    virtual QAction *ExecMenu(QMenu *menu, const QPoint &globalPos) = 0;

    // Shorthands for the four standard boxes.
    void Information(QWidget *parent, const QString &title, const QString &text);
    void Warning(QWidget *parent, const QString &title, const QString &text);
    void Critical(QWidget *parent, const QString &title, const QString &text);
    QMessageBox::StandardButton Question(
        QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

// The prompter in use: the one installed last, else the default that shows real dialogs.
IPrompter &Prompter();
// Installs a prompter (not owned); null restores the default.
void SetPrompter(IPrompter *prompter);
