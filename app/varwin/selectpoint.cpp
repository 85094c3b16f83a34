/*
 * Runs the point dialog modally and copies its choice to the caller once it is accepted.
 * SelectPointName is the short form that drops the address and width.
 */
#include "selectpoint.h"

#include "pointseldlg.h"
#include "prompter.h"

namespace {

const QString kNoPoint = QStringLiteral("null");

} // namespace

QString SelectPointName(QWidget *parent, const QString &name, int leafMode)
{
    QString chosen;
    QString addr;
    QString width;
    if (!SelectPoint(parent, name, chosen, addr, width, leafMode))
        return QString();
    return chosen;
}

bool SelectPoint(QWidget *parent, const QString &preName, QString &name, QString &addr,
                 QString &width, int leafMode)
{
    PointSelDlg dialog(parent, leafMode);
    dialog.SelectName(preName);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return false;
    // An empty name becomes kNoPoint, because SelectPointName uses the empty string for Cancel.
    name = dialog.Name().isEmpty() ? kNoPoint : dialog.Name();
    addr = dialog.Addr();
    width = dialog.Width();
    return true;
}
