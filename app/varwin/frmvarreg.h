#pragma once

#include "mywidget.h"
#include "sdevice.h"

#include <QList>
#include <QString>
#include <QStringList>

class CVarFilterBox;
class QComboBox;
class QLabel;
class TreeVarReg;
class VarDef;

// The register-variables form (form type 13): the peripherals, registers and bit fields of
// the chosen chip as variables read by address. The chip's description files are looked up
// only for the known chip models, inside the description folder (PeriphView::SvdFolder).
// Fields with enumerated values register their enumeration in g_enumHandle. GUI thread only.
class FrmVarReg : public MyWidget
{
    Q_OBJECT

public:
    explicit FrmVarReg(QWidget *parent = nullptr);
    ~FrmVarReg() override;

    // The chip model chosen; "" when none.
    QString GetChip() const { return chip; }
    // Selects the chip without notifying the engine and loads its registers (nothing when
    // that chip is loaded already).
    void SetChip(const QString &name);
    // Empties the tree, selects the empty chip entry and clears the filter.
    void ClearRegs();
    // Appends new records of the rows, parents before members; the caller owns them.
    void CollectVars(QList<VarDef *> &vars) const;
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString &text);

    // The device loaded.
    const SDevice &Device() const { return device; }
    TreeVarReg *Tree() const { return m_tree; }

    // The row texts of the device, in tree order (peripheral, then each register followed by
    // its fields), each in VarItemInfo order with the function description last.
    static QList<QStringList> DeviceRows(const SDevice &device);
    // Bytes of the container that holds every field of the register (1, 2, 4 or 8).
    static int FieldContainerBytes(const SRegister *reg);
    // "enum<peripheral>_<register>_<field>", a trailing digit of the peripheral name dropped.
    static QString FieldEnumName(const QString &periph, const QString &reg, const QString &field);
    // The known chip model of that name, compared without letter case; "" when none.
    static QString KnownChip(const QString &name);
    // The description file of a known chip, "" for any other name or a path that would leave
    // the description folder.
    static QString SafeSvdPath(const QString &chipName, bool reduced);

    void RetranslateUi() override;

public slots:
    void on_btnClear_clicked();
    void editFilter_textChanged(const QString &text);
    void comboChipIndexChanged(const QString &text);

private:
    void LoadSvdRegs();
    void BuildRows();
    // Says below the tree why the chosen chip gives no rows; "" hides the note.
    void ShowNote(const QString &text);
    static QString NoChipText();

    QLabel *m_label = nullptr;
    QComboBox *m_comboChip = nullptr;
    CVarFilterBox *m_filter = nullptr;
    TreeVarReg *m_tree = nullptr;
    QLabel *m_note = nullptr;

    QString chip;
    SDevice device;
};
