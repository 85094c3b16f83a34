#pragma once

#include "dynrttconfig.h"
#include "dynrttpage.h"

#include <QDialog>
#include <QStringList>

class DynRttNameDelegate;
class DynRttTypeDelegate;
class QComboBox;
class QGridLayout;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QToolButton;

// The dynamic-RTT configuration dialog: pages (tabs) of 10 variable slots, the sample divider
// and the check mode. A name typed or chosen is resolved at once against the engine and its
// address, type and size shown; OK takes the checked names of the current page after checking
// that they resolve, that a chosen "Real" has 4 or 8 bytes and that one frame's payload stays
// within DynRttDlg::MAX_PAYLOAD bytes. Every box goes through the prompter. GUI thread only.
class DynRttDlg : public QDialog
{
    Q_OBJECT

public:
    enum Column { COL_NAME = 0, COL_ADDR = 1, COL_TYPE = 2, COL_SIZE = 3, COL_ENABLED = 4, COL_COUNT = 5 };
    static constexpr int ROWS = DynRttPage::SLOT_COUNT;
    // The largest payload of one frame the firmware sends.
    static constexpr int MAX_PAYLOAD = 40;
    // The sample divider's range: the control block holds it in one byte.
    static constexpr int MAX_SAMPLE_DIV = DynRttConfig::MAX_SAMPLE_DIV;

    explicit DynRttDlg(QWidget *parent = nullptr);
    ~DynRttDlg() override;

    // Replaces all pages; the tab of activeIndex (else the first) becomes current.
    void SetPages(const DynRttPages &pages, int activeIndex);
    void SetSampleDiv(int div);
    // 1 selects "有校验", any other value "无校验".
    void SetCheckMode(int mode);
    DynRttPages GetPages() const;
    int CurrentPageIndex() const;
    int SampleDiv() const;
    int CheckMode() const;

    // The table of the current page; null without one.
    QTableWidget *CurrentTable() const;
    QTabWidget *Tabs() const { return tabRtt; }
    int PageCount() const;
    // "rttPage<n>" for the first n from the tab count + 1 that no tab carries.
    QString NextPageName() const;
    void AddPage(const QString &title);

    // Trimmed name of the row; "" without an item.
    static QString RowName(const QTableWidget *table, int row);
    // The user-chosen type of the row (DynRttPage::SlotType); TYPE_NONE when none was chosen.
    static int RowType(const QTableWidget *table, int row);
    void ClearRow(QTableWidget *table, int row);
    // Clears the row, writes the name and, when it resolves, the address, type, size and a
    // checked box; a name that does not resolve keeps the row with only its name and, with
    // showMessage, is reported in a warning. False for a missing table, a row outside it or an
    // unresolved name.
    bool ValidateDynRttRow(QTableWidget *table, int row, const QString &name, bool showMessage);

    // Opens the point chooser on current and fills the row of the current page with the
    // name chosen (with a message when it does not resolve); the name, "" when none.
    QString SelectForRow(int row, const QString &current);
    void EditNextRow();
    void ShowTabMenu(int tabIndex, const QPoint &globalPos);
    void RenameTab(int index);

signals:
    void saveRequested();

public slots:
    void on_btnSelect_clicked();
    void on_btnClear_clicked();
    void on_btnOK_clicked();
    void on_btnSave_clicked();
    void on_btnCancel_clicked();
    void onBtnAddTabClicked();
    void onTabCloseRequested(int index);
    void onTabBarDoubleClicked(int index);
    void onCellChanged(int row, int column);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QTableWidget *NewPageTable();
    void InitPageTable(QTableWidget *table);
    void RetranslateUi();
    // The point chooser's name for the row's current name; "" when cancelled or emptied.
    QString ChooseName(const QString &current);

    QGridLayout *gridLayout = nullptr;
    QTabWidget *tabRtt = nullptr;
    QToolButton *btnAddTab = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QSpinBox *spinSampleDiv = nullptr;
    QComboBox *comboCrcMode = nullptr;
    class QLabel *labelSampleDiv = nullptr;
    class QLabel *labelCrcMode = nullptr;
    DynRttNameDelegate *m_nameDelegate = nullptr;
    DynRttTypeDelegate *m_typeDelegate = nullptr;
    bool m_loading = false;
};
