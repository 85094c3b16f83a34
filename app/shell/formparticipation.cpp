/*
 * Ties a data window's active flag to its page's check box; the refresh stores the flag, while
 * dock visibility is asked for on every call.
 */
#include "formparticipation.h"

#include "frmtab.h"
#include "mywidget.h"

bool IsFormPageChecked(const QTabWidget *pages, const MyWidget *form)
{
    const auto *tabs = qobject_cast<const FrmTab *>(pages);
    return !tabs || tabs->IsPageChecked(form->GetPage());
}

bool RefreshParticipation(const QTabWidget *pages, MyWidget *form)
{
    form->SetActive(IsFormPageChecked(pages, form));
    return IsParticipating(form);
}

bool IsParticipating(const MyWidget *form)
{
    return form->IsActive() && form->IsDockVisible();
}
