#pragma once

#include "flowdesign_global.h"
#include "seqticket.h"
#include "translations.h"

#include <QStringList>
#include <QWidget>

class MyTreeWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTranslator;
class QTreeWidget;
class QTreeWidgetItem;

// Editor of the tickets of one ticket folder. The program fills GetActCondition and
// GetAction with its own condition and action dialogs.
class FLOWDESIGN_EXPORT FlowDesignForm : public QWidget
{
    Q_OBJECT

public:
    enum StepColumn {
        ColNo = 0,
        ColDesc,
        ColCondition,
        ColActType,
        ColActObj,
        ColTimeOut,
        ColTimeDelay,
        ColCount
    };

    explicit FlowDesignForm(QWidget* parent = nullptr);
    ~FlowDesignForm() override;

    // Edit a condition or an action in place; true when the user accepted a new value.
    virtual bool GetActCondition(QString& condition);
    virtual bool GetAction(QString& actType, QString& actObj);

    // The folder must end with "/"; it is created when missing.
    void InitConfig(const QString& folder, const QString& appName);
    void LoadLanguage(enumLanguage language);
    void InitHeaders();
    void InitTickets();

    void AddNewTicket();
    void CopyTicket();
    void AddNewStep();
    void DelStep(QTreeWidgetItem* row);
    // Removes the row and its record from the list; the file stays.
    void DelTicket(QTreeWidgetItem* row);
    void EditStepCondition();
    void EditStepAction();

    SeqTicket* FindTicket(const QString& name) const;
    QString GetSelName() const;
    bool SaveTicket(QTreeWidgetItem* row);
    int SaveTickets();
    void ShowStep(QTreeWidgetItem* row, const SeqStep& step);
    void ShowTicketInfo(const SeqTicket& ticket);
    bool readXML(SeqTicket* ticket, const QString& path);

    bool IsModified() const { return m_modified; }

public slots:
    void ticketContextMenuRequested(const QPoint& pos);
    void ticketSelectionChanged();
    void stepTextChanged(const QString& text);
    void stepContextMenuRequested(const QPoint& pos);
    void stepDoubleClicked(QTreeWidgetItem* item, int column);
    void on_btnSave_clicked();
    void on_btnClose_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildUi();
    void RetranslateUi();
    QTreeWidgetItem* AddTicketRow(const SeqTicket& ticket);
    static SeqTicket* TicketOf(QTreeWidgetItem* row);
    static QString FailedTicketName(QTreeWidgetItem* row);
    void ClearShownTicket();
    void RemoveTicketWithFile(QTreeWidgetItem* row);
    void CollectSelectedTicket();
    // Saves every ticket; tells the user which could not be written. True when all were.
    bool SaveAllAndReport(bool reportCount);

    void CollectTicketData(SeqTicket* ticket);
    SeqTicket* GetCurTicket() const;
    bool SaveTicketFile(SeqTicket* ticket);
    void UpdateModiTime();

    struct Widgets {
        QSplitter* splitter = nullptr;
        QTreeWidget* treeTicket = nullptr;
        QGroupBox* groupBox = nullptr;
        QLabel* labelName = nullptr;
        QLineEdit* editName = nullptr;
        QLabel* labelApp = nullptr;
        QLineEdit* editApp = nullptr;
        QLabel* labelDesc = nullptr;
        QLineEdit* editDesc = nullptr;
        QLabel* labelCreate = nullptr;
        QLineEdit* editCreate = nullptr;
        QLabel* labelModify = nullptr;
        QLineEdit* editModify = nullptr;
        MyTreeWidget* treeStep = nullptr;
        QPushButton* btnSave = nullptr;
        QPushButton* btnClose = nullptr;
    } ui;

    QString m_folder;
    QString m_appName;
    bool m_modified = false;
    QTreeWidgetItem* m_shownRow = nullptr;
    QTranslator* m_translator = nullptr;
    QStringList m_failedSaves;   // names the last SaveTickets could not write
    QString m_saveRefusal;       // why the last SaveTicket refused to overwrite a file
};
