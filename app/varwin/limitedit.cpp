/*
 * Checks an edited limit together with the row's other two and writes the cell only when all three
 * parse as a range.
 */
#include "limitedit.h"

#include "mytableview.h"
#include "prompter.h"
#include "sliderlimits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

bool TakeLimitEdit(MyTableView *table, const QLineEdit *edit, const QModelIndex &cell,
                   int firstColumn, double &lower, double &upper, double &step)
{
    const int row = cell.row();
    QString texts[3];
    for (int i = 0; i < 3; ++i) {
        const int column = firstColumn + i;
        // The table still holds the old text of the edited cell, so that one comes from the
        // editor.
        texts[i] = column == cell.column() ? edit->text() : table->GetItemText(row, column);
    }
    QString error;
    if (!ParseSliderLimits(texts[0], texts[1], texts[2], lower, upper, step, error)) {
        qWarning().noquote() << QStringLiteral("limits refused: ") + error;
        QPointer<MyTableView> view(table);
        // Runs after this function has returned, hence the captured copies of view and error.
        QTimer::singleShot(0, table, [view, error] {
            if (view)
                Prompter().Warning(view, QCoreApplication::translate("SliderLimits", "提示"), error);
        });
        return false;
    }
    table->SetItemText(row, cell.column(), edit->text().trimmed());
    return true;
}
