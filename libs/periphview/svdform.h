#pragma once

#include "periphview.h"
#include "periphview_global.h"
#include "sdevice.h"

#include "translations.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QTranslator>
#include <QWidget>

namespace Ui {
class svdform;
}

class QTreeWidget;
class QTreeWidgetItem;
class SvdDelegate;

Q_DECLARE_METATYPE(SPeripheral *)
Q_DECLARE_METATYPE(SRegister *)
Q_DECLARE_METATYPE(SField *)

// Register browser of one chip model. It has no target access of its own: a subclass reads
// and writes the registers through ReadRegs and WriteRegs.
class PERIPHVIEW_EXPORT svdform : public QWidget
{
    Q_OBJECT

public:
    // Columns of the read tree.
    enum Column {
        ColPeriph = 0,
        ColRegister,
        ColAddr,
        ColField,
        ColBitRange,
        ColHex,
        ColBit,
        ColDec,
        ColEnum,
        ColDesc,
        ColCount
    };
    // Events the form posts to itself: write then read back one register, read one register.
    enum EventType { EventWriteReg = 2005, EventReadReg = 2006 };

    explicit svdform(QWidget *parent = nullptr);
    ~svdform() override;

    // Reads the 32-bit value at each address into `values`, keyed by address.
    virtual bool ReadRegs(QList<unsigned int> addrs, QMap<unsigned int, unsigned int> &values);
    // Writes values[i] to addrs[i].
    virtual bool WriteRegs(QList<unsigned int> addrs, QList<unsigned int> values);

    void Init(_enumChipType chip, enumLanguage language);
    void InitChip(const QString &chipName);
    void InitLanguage(enumLanguage language);
    void LoadLanguage(enumLanguage language);
    int GetChipType() const;
    QString GetDeviceName() const;
    void Raise();
    // Loads the chip's description files unless that chip is loaded already; false when a
    // file could not be read cleanly (the faults are logged as warnings).
    bool LoadSvdModel(int chip);
    void StopAuto();
    void UpdateValue();

protected:
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;

protected slots:
    void comboSvd_activated(int index);
    void on_btnRead_clicked();
    void on_btnWrite_clicked();
    void on_btnExport_clicked();
    void on_checkAll_clicked();
    void on_checkNone_clicked();
    void on_checkAuto_stateChanged(int state);
    void on_editInterval_returnPressed();
    void onReadMenuRequested(const QPoint &pos);
    void onReadClicked(QTreeWidgetItem *item, int column);
    void onReadDoubleClicked(QTreeWidgetItem *item, int column);
    void onWriteMenuRequested(const QPoint &pos);
    void valueEdited(const QString &text);
    void valueEditFinished();
    void valueReturnPressed();

private:
    friend class SvdDelegate;

    bool LoadSvd(const QString &path);
    bool LoadArmSvd(const QString &path);
    void ShowModel();
    void ReadReg(uint addr);
    void WriteReg(uint addr, uint value);
    void UpdateAddrVals(const QMap<uint, uint> &values);
    void UpdateReg(QTreeWidgetItem *row);
    void UpdateField(QTreeWidgetItem *row);
    void UpdatePeriph(QTreeWidgetItem *row);
    void AddToWrite(const QString &name, const QString &addr, const QString &value);
    QTreeWidgetItem *SelectedRegisterRow() const;
    uint GetSelectedAddr() const;
    uint GetSelectedValue() const;
    void SetChildrenChecked(QTreeWidgetItem *row, bool checked);
    void SetAllChecked(bool checked);
    void InitReadTree();
    void InitWriteTree();
    void SetHeaders();
    void StartTimer();
    void StopTimer();
    void ShowWrite();
    void HideWrite();
    void SetTitle();

    Ui::svdform *ui;
    int chipType = CHIP_VX200;
    SDevice device;
    int timerId = 0;
    SvdDelegate *delegate = nullptr;
    bool edited = false;
    bool returnPressed = false;
    QTranslator translator;
    QMap<uint, QTreeWidgetItem *> regItems;
};
