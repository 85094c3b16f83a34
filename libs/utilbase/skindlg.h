#pragma once

#include "utilbase_global.h"

#include <QDialog>
#include <QFont>
#include <QString>

namespace Ui {
class skindlg;
}

// The skin chooser, plus the static functions that apply a skin (a style sheet whose first
// rule carries the palette colour) and the application font.
class UTILBASE_EXPORT skindlg : public QDialog
{
    Q_OBJECT

public:
    explicit skindlg(QWidget *parent = nullptr);
    ~skindlg() override;

    void SetIniFile(const QString &iniFile);

    static void LoadAppStyle(const QString &iniFile);
    static void SetAppStyle(const QString &path);
    static void SetWidgetStyle(const QString &path, QWidget *widget);
    static void LoadAppFont(const QString &iniFile, const QString &defFont);
    static void SelectFont(const QString &iniFile, QWidget *parent);
    // The font the windows are drawn with, as the system resolved it: the font a font dialog
    // opens on. The saved font text may name a family that is not installed, on which a
    // dialog would open on a fallback of its own choosing (and OK would apply that).
    static QFont FontInUse();

public slots:
    void Slot_comboQss_activated(int index);
    void Slot_btnOK_clicked();
    void Slot_btnCancel_clicked();

private:
    Ui::skindlg *ui;
    QString iniFile;
};
