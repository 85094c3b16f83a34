#pragma once

#include "flowrunner_global.h"
#include "flowrunoutcome.h"
#include "translations.h"

#include <QString>

class QDialog;
class QTranslator;
class QWidget;
class RunDlg;

// Runs one ticket at a time in its run dialog. The program gives conditions and actions
// their meaning by overriding the hooks; everything runs on the GUI thread.
class FLOWRUNNER_EXPORT CFlowRunner
{
public:
    explicit CFlowRunner(QWidget* parent = nullptr);
    virtual ~CFlowRunner();
    CFlowRunner(const CFlowRunner&) = delete;
    CFlowRunner& operator=(const CFlowRunner&) = delete;

    // A false from either hook ends the run.
    virtual bool CheckActCondition(QString& condition);
    virtual bool DoAction(QString& actType, QString& actObj);
    // Every status text of the run dialog also goes here.
    virtual void ShowTip(const QString& text);
    // Asked by the dialog's start button only; false means do not start.
    virtual bool PreStart();
    virtual bool PostStop();

    // The folder must end with "/": ticket file names are appended to it as they are.
    void InitExec(const QString& folder);
    void LoadLanguage(enumLanguage language);
    // The chosen ticket's file name ("<name>.ticket"), or "" when cancelled.
    QString SelectTicket();
    // The chooser of SelectTicket, filled with the folder's tickets, for callers that run it
    // themselves; the caller deletes it. ChosenTicket: the file name the accepted chooser
    // holds, "" when it was not accepted.
    QDialog* CreateTicketChooser(QWidget* parent = nullptr) const;
    static QString ChosenTicket(const QDialog* chooser);
    // Loads the ticket file into the run dialog and shows it; with start, runs it at once.
    // False when a ticket is running (nothing is reloaded) or the file cannot be read
    // (nothing is started).
    bool RunTicket(const QString& fileName, bool start);
    bool RunTicket(const QString& fileName, bool start, int roundCount, int roundDelay);
    bool StopTicket();
    bool IsRunning() const;
    // Step and round are 0-based; between rounds step equals stepCount and stepDesc is "".
    bool GetRunStatus(QString& ticketName, int& step, int& stepCount, int& round, int& roundCount,
                      QString& stepDesc) const;
    // How the last run ended (completed, failed at a step with the run window's text, or
    // stopped); result None while a run goes on and before the first one ends.
    FlowRunOutcome LastRunOutcome() const;
    // Why the last condition or action hook answered false ("" when it gave no reason), and
    // forgets it. The run dialog shows it under its failure text.
    QString TakeFailReason();
    // What the last action hook that answered true did, when it said ("" otherwise), and
    // forgets it. The run dialog shows it beside the step.
    QString TakeStepNote();

protected:
    // Called by a hook before it answers false: what the step needs that it did not find.
    void SetFailReason(const QString& reason);
    // Called by an action hook that answers true: what the step did (the value a write stored).
    void SetStepNote(const QString& note);

    // Length of one second of ticket time in ms (step delays and round delays). Tests
    // shorten it; the program keeps 1000.
    void SetSecondLength(int ms);

private:
    bool Load(const QString& fileName);

    QString m_folder;
    RunDlg* m_runDlg = nullptr;
    QTranslator* m_translator = nullptr;
    int m_secondMs = 1000;
    QString m_failReason;
    QString m_stepNote;
};
