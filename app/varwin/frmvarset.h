#pragma once

#include "mywidget.h"

#include <QList>
#include <QString>

class CVarFilterBox;
class TreeVarSet;
class VarDef;
struct VarItemInfo;

// The custom-variables form (form type 1): variables the user defines by hand, copies from
// the other variable trees or imports from a text file. Its collection always starts with the
// five RTT channel variables through which the engine delivers RTT channels 0 to 4. GUI
// thread only.
class FrmVarSet : public MyWidget
{
    Q_OBJECT

public:
    static constexpr int RTT_CHANNEL_COUNT = 5;

    explicit FrmVarSet(QWidget *parent = nullptr);
    ~FrmVarSet() override;

    void ClearVars();
    // One saved custom variable (the project loader's entry).
    void AddVarItem(const VarItemInfo &info);
    // Appends the five RTT channel records, then new records of the tree's variables; the
    // caller owns them.
    void CollectVars(QList<VarDef *> &vars) const;
    // Takes the records waiting in VarTransfer as "_cp" copies, then reports the change of
    // the variable set.
    void PasteCopiedVars();
    // Every variable of the tree, a structure before its members (as the export writes them);
    // the caller owns the records.
    int GetVarItems(QList<VarItemInfo *> &items) const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);

    // New records of the RTT channel variables rtt_channel0 to rtt_channel4.
    static QList<VarDef *> RttChannelVars();

    TreeVarSet *Tree() const { return m_tree; }

    void RetranslateUi() override;

public slots:
    void on_btnClear_clicked();
    void editFilter_textChanged(const QString &text);

private:
    CVarFilterBox *m_filter = nullptr;
    TreeVarSet *m_tree = nullptr;
};
