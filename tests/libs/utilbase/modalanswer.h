#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs the action on the next modal dialog that opens: a test's scripted answer to a static
// dialog such as QInputDialog::getItem or QMessageBox::warning.
inline void AnswerNextModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Closes the next message box and leaves its title and text in `seen` as "title|text".
inline void CloseNextMessageBox(QString &seen)
{
    AnswerNextModal([&seen](QWidget *w) {
        seen = w->windowTitle() + QLatin1Char('|') + w->property("text").toString();
        w->close();
    });
}
