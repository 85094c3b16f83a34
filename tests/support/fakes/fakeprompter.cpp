/*
 * Plays the user for modal prompts, with no window shown. The Answer functions queue scripted
 * replies; each prompt first logs itself in asked, then calls Take to pull the next reply, and
 * turns a failed Take into its own form of cancel. The queue is shared by all kinds of prompt, so
 * a test must script its answers in the order the code will ask.
 */
#include "fakeprompter.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

FakePrompter::FakePrompter()
{
    SetPrompter(this);
}

FakePrompter::~FakePrompter()
{
    // If another prompter has been set in the meantime, it stays in place.
    if (&Prompter() == this)
        SetPrompter(nullptr);
}

void FakePrompter::AnswerButton(QMessageBox::StandardButton button)
{
    Answer a{MessageKind};
    a.button = button;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerButton(QMessageBox::StandardButton button, std::function<void()> whileOpen)
{
    Answer a{MessageKind};
    a.button = button;
    a.whileOpen = std::move(whileOpen);
    m_answers.enqueue(a);
}

void FakePrompter::AnswerText(const QString &text)
{
    Answer a{TextKind};
    a.text = text;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerInt(int value)
{
    Answer a{IntKind};
    a.number = value;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerFile(const QString &path)
{
    Answer a{FileKind};
    a.text = path;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerColor(const QColor &color)
{
    Answer a{ColorKind};
    a.color = color;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerFont(const QFont &font)
{
    Answer a{FontKind};
    a.font = font;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerDialog(std::function<int(QDialog *)> handler)
{
    Answer a{DialogKind};
    a.dialog = std::move(handler);
    m_answers.enqueue(a);
}

void FakePrompter::AnswerMenu(const QString &actionText)
{
    Answer a{MenuKind};
    a.text = actionText;
    m_answers.enqueue(a);
}

void FakePrompter::AnswerCancel()
{
    // The kind is a placeholder, since Take tests cancel before it compares kinds. It does matter
    // in one place: a box offering only OK sees a MessageKind answer at the head and so consumes
    // the cancel too.
    Answer a{MessageKind};
    a.cancel = true;
    m_answers.enqueue(a);
}

QStringList FakePrompter::Messages() const
{
    QStringList texts;
    for (const Asked &a : asked)
        if (a.kind == MessageKind)
            texts << a.text;
    return texts;
}

// A wrong kind still uses up the answer. With a text and then a number queued, a first GetInt
// takes the text, fails and raises unscripted to 1; a second GetInt gets the number. A scripted
// cancel also returns false but is not counted. The output is overwritten even on these failures,
// so callers must go by the result.
bool FakePrompter::Take(Kind kind, Answer &answer)
{
    if (m_answers.isEmpty()) {
        ++unscripted;
        return false;
    }
    answer = m_answers.dequeue();
    if (answer.cancel)
        return false;
    if (answer.kind != kind) {
        ++unscripted;
        return false;
    }
    return true;
}

QMessageBox::StandardButton FakePrompter::Message(QWidget *, QMessageBox::Icon icon,
                                                  const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton)
{
    // Logged before the answer is taken, so a whileOpen callback already finds this box in asked.
    Asked a{MessageKind, icon, title, text};
    asked.append(a);
    // A box that offers only OK needs no script: it is acknowledged.
    if (buttons == QMessageBox::Ok
        && (m_answers.isEmpty() || m_answers.head().kind != MessageKind))
        return QMessageBox::Ok;
    Answer answer;
    if (!Take(MessageKind, answer))
        return QMessageBox::NoButton;
    // The answer has left the queue by now, so prompts raised inside the callback draw on the
    // answers that follow it.
    if (answer.whileOpen)
        answer.whileOpen();
    return answer.button;
}

bool FakePrompter::GetText(QWidget *, const QString &title, const QString &label, QString &text,
                           QLineEdit::EchoMode)
{
    Asked a{TextKind, QMessageBox::NoIcon, title, label};
    a.offered = text;
    asked.append(a);
    Answer answer;
    if (!Take(TextKind, answer))
        return false;
    // Reached on success only; after a cancel the caller's text is unchanged.
    text = answer.text;
    return true;
}

bool FakePrompter::GetItem(QWidget *, const QString &title, const QString &label,
                           const QStringList &items, int current, bool, QString &item)
{
    // An out-of-range current gives an empty offered text. The scripted answer is not checked
    // against items.
    asked.append({TextKind, QMessageBox::NoIcon, title, label, items, items.value(current)});
    Answer answer;
    if (!Take(TextKind, answer))
        return false;
    item = answer.text;
    return true;
}

bool FakePrompter::GetInt(QWidget *, const QString &title, const QString &label, int &value,
                          int min, int max, int)
{
    asked.append({IntKind, QMessageBox::NoIcon, title, label});
    Answer answer;
    if (!Take(IntKind, answer))
        return false;
    // The answer is clamped as a spin box would do: 250 with a range of 0 to 100 gives 100.
    value = qBound(min, answer.number, max);
    return true;
}

QString FakePrompter::GetOpenFileName(QWidget *, const QString &caption, const QString &,
                                      const QString &)
{
    asked.append({FileKind, QMessageBox::NoIcon, caption, caption});
    Answer answer;
    // A cancelled chooser returns an empty path.
    return Take(FileKind, answer) ? answer.text : QString();
}

QString FakePrompter::GetSaveFileName(QWidget *, const QString &caption, const QString &,
                                      const QString &)
{
    asked.append({FileKind, QMessageBox::NoIcon, caption, caption});
    Answer answer;
    return Take(FileKind, answer) ? answer.text : QString();
}

QString FakePrompter::GetExistingDirectory(QWidget *, const QString &caption, const QString &)
{
    asked.append({FileKind, QMessageBox::NoIcon, caption, caption});
    Answer answer;
    return Take(FileKind, answer) ? answer.text : QString();
}

QColor FakePrompter::GetColor(const QColor &, QWidget *, const QString &title)
{
    asked.append({ColorKind, QMessageBox::NoIcon, title, title});
    Answer answer;
    // A default QColor is invalid, which is how a cancelled choice shows.
    return Take(ColorKind, answer) ? answer.color : QColor();
}

bool FakePrompter::GetFont(QFont &font, QWidget *, const QString &title)
{
    asked.append({FontKind, QMessageBox::NoIcon, title, title});
    // Stored before Take, so the starting font is known even when the prompt is cancelled.
    openedFont = font;
    Answer answer;
    if (!Take(FontKind, answer))
        return false;
    font = answer.font;
    return true;
}

int FakePrompter::Exec(QDialog *dialog)
{
    asked.append({DialogKind, QMessageBox::NoIcon, dialog ? dialog->windowTitle() : QString(),
                  dialog ? dialog->metaObject()->className() : QString()});
    Answer answer;
    // An answer queued with an empty handler rejects the dialog without adding to unscripted.
    if (!Take(DialogKind, answer) || !answer.dialog)
        return QDialog::Rejected;
    // The dialog is not executed; the handler works on it directly and its return value stands in
    // for the result.
    return answer.dialog(dialog);
}

namespace {

// Pre-order over the menu and its submenus.
QList<QAction *> MenuActions(QMenu *menu)
{
    // A submenu's own entry comes before its contents: File with Open and Save, followed by Quit,
    // gives File, Open, Save, Quit.
    QList<QAction *> all;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        all.append(action);
        if (action->menu())
            all += MenuActions(action->menu());
    }
    return all;
}

} // namespace

QAction *FakePrompter::ExecMenu(QMenu *menu, const QPoint &)
{
    Asked a{MenuKind, QMessageBox::NoIcon, menu ? menu->title() : QString(), QString()};
    const QList<QAction *> actions = menu ? MenuActions(menu) : QList<QAction *>();
    for (QAction *action : actions)
        a.choices << action->text();
    asked.append(a);
    Answer answer;
    if (!Take(MenuKind, answer))
        return nullptr;
    for (QAction *action : actions) {
        // Disabled entries and submenu headers cannot be chosen, so the search goes on past them
        // to a later entry with the same text.
        if (action->text() == answer.text && action->isEnabled() && !action->menu()) {
            action->trigger();
            return action;
        }
    }
    // The script named an entry that could not be chosen. Its answer is spent, and the mismatch is
    // counted so that the test can notice it.
    ++unscripted;
    return nullptr;
}
