#pragma once

// Answers modal dialogs and popup menus in offscreen tests: the handler runs once, as soon
// as a widget of the wanted type is the active modal widget (or the active popup).

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

template <class T>
void OnModal(std::function<void(T*)> handler)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handler] {
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget)
            widget = qobject_cast<T*>(QApplication::activePopupWidget());
        if (!widget || !widget->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        handler(widget);
    });
    poll->start();
}

// Records the next message box's text and presses the given button (or closes it).
inline void AnswerMessageBox(QString* text, QMessageBox::StandardButton button = QMessageBox::NoButton)
{
    OnModal<QMessageBox>([text, button](QMessageBox* box) {
        if (text)
            *text = box->text();
        if (button != QMessageBox::NoButton && box->button(button))
            box->button(button)->click();
        else
            box->done(0);
    });
}

// Clicks the entry of the next popup menu whose text is entry; records every entry's text.
inline void ChooseMenuEntry(const QString& entry, QStringList* entries = nullptr)
{
    OnModal<QMenu>([entry, entries](QMenu* menu) {
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (entries && !action->isSeparator())
                entries->append(action->text());
            if (action->text() == entry)
                chosen = action;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
}
