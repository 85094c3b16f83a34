#pragma once

#include "prompter.h"

#include <QList>
#include <QQueue>

#include <functional>

// A prompter for tests: answers every modal interaction from a script, in order, and records
// what was asked. It installs itself on construction and restores the default on
// destruction. A prompt without a scripted answer (or whose next answer is of another kind)
// is answered as cancelled and counted in unscripted, so a test can assert that nothing
// unexpected was asked; a box that offers only OK is acknowledged without a script. No
// answer ever opens a window.
class FakePrompter : public IPrompter
{
public:
    enum Kind { MessageKind, TextKind, IntKind, FileKind, ColorKind, FontKind, DialogKind, MenuKind };

    struct Asked
    {
        Kind kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon; // MessageKind only
        QString title{};
        QString text{}; // message text, input label or file-dialog caption
        QStringList choices{}; // MenuKind: the texts of the menu's actions, separators left
                               // out; GetItem: the items offered
        QString offered{};   // GetText: the default text the dialog offered; GetItem: the
                             // item offered first
    };

    FakePrompter();
    ~FakePrompter() override;

    // Scripted answers, consumed in order.
    void AnswerButton(QMessageBox::StandardButton button);    // Message
    // Message, running whileOpen first: what happens while the box is up (as a real box's
    // event loop would deliver it).
    void AnswerButton(QMessageBox::StandardButton button, std::function<void()> whileOpen);
    void AnswerText(const QString &text);                     // GetText, GetItem
    void AnswerInt(int value);                                // GetInt
    void AnswerFile(const QString &path);                     // the three file choosers
    void AnswerColor(const QColor &color);                    // GetColor
    void AnswerFont(const QFont &font);                       // GetFont
    // Exec: the function may fill the dialog's fields; its result is the dialog's result.
    void AnswerDialog(std::function<int(QDialog *)> handler);
    // ExecMenu: the action of that text (submenus searched too) is triggered and returned.
    void AnswerMenu(const QString &actionText);
    // Cancels the next prompt, whatever its kind.
    void AnswerCancel();

    QList<Asked> asked;
    // The font the last GetFont was opened on.
    QFont openedFont;
    int unscripted = 0;
    int Pending() const { return m_answers.size(); }
    // The texts of the message boxes shown, in order.
    QStringList Messages() const;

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
    struct Answer
    {
        Kind kind;
        bool cancel = false;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString text{};
        int number = 0;
        QColor color{};
        QFont font{};
        std::function<int(QDialog *)> dialog{};
        std::function<void()> whileOpen{};
    };

    // The next answer when it is of that kind; false (and the answer consumed as a cancel)
    // otherwise.
    bool Take(Kind kind, Answer &answer);

    QQueue<Answer> m_answers;
};
