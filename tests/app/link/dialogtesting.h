#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Clicks the button and closes the message box it raises, if any; returns that box's text,
// empty when none came up.
inline QString ClickAndTakeMessage(QPushButton *button)
{
    QString text;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    watcher.start();
    button->click();
    return text;
}
