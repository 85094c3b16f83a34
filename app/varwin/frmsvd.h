#pragma once

#include "svdform.h"

#include <QList>
#include <QMap>

// The program's register window (form type 6): the register browser of periphview with its
// two target hooks filled by 4-byte memory accesses through the link manager. A link that is
// not connected is opened for each read or write and closed afterwards. GUI thread only.
class FrmSvd : public svdform
{
public:
    explicit FrmSvd(QWidget *parent = nullptr);
    ~FrmSvd() override;

    int GetPage() const { return page; }
    void SetPage(int value) { page = value; }
    // Stores the dock that hosts the window; the window never reads it.
    void SetActive(QWidget *dock) { hostDock = dock; }

    // Reads every address (in list order) as one little-endian 32-bit value into values; a
    // failed read is logged and makes the result false, the others are still read.
    bool ReadRegs(QList<unsigned int> addrs, QMap<unsigned int, unsigned int> &values) override;
    // Writes values[i] to addrs[i] in order and stops at the first failure; false also for
    // lists of unequal length, before any link access.
    bool WriteRegs(QList<unsigned int> addrs, QList<unsigned int> values) override;

private:
    QWidget *hostDock = nullptr;
    int page = 0;
};
