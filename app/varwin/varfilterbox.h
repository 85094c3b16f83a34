#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

// The filter row of the variable source forms: a filter box ("editFilter") with a search icon
// at its leading end and a button ("btnClear") that empties it. Restart, called on every change
// of the text, applies the filter once, DELAY_MS after the last change. GUI thread only.
class CVarFilterBox : public QObject
{
public:
    static constexpr int DELAY_MS = 100;

    // Puts the box at (row, column) of the form's grid and the button beside it; a maximum
    // width of 0 leaves the box's width open. apply gets the filter text.
    CVarFilterBox(QWidget *form, QGridLayout *grid, int row, int column, int maxWidth,
                  std::function<void(const QString &)> apply);

    QLineEdit *Edit() const { return m_edit; }
    QPushButton *ClearButton() const { return m_clear; }

    void Restart();
    void Clear();
    // The tool tips and the placeholder in the current language; the forms call it from their
    // retranslation hooks.
    void Retranslate();

private:
    QLineEdit *m_edit;
    QPushButton *m_clear;
    QAction *m_search;
    QTimer *m_timer;
};
