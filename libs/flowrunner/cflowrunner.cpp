/*
 * Connects the program's hooks to a run dialog that is created on the first load and then reused.
 * RunTicket goes through Load, which hands the dialog this runner and the file path, and the
 * dialog calls the hooks back while it runs. InitExec has to come before tickets are listed or
 * loaded, since both use the folder. Hooks leave a fail reason or step note here, and the dialog
 * takes it afterwards.
 */
#include "cflowrunner.h"

#include "cflowmodel.h"
#include "rundlg.h"
#include "seldlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

#include <memory>

CFlowRunner::CFlowRunner(QWidget* /*parent*/)
    : m_translator(new QTranslator)
{
}

CFlowRunner::~CFlowRunner()
{
    if (m_runDlg) {
        // FinishRun stops the timers without a status text or PostStop. StopRun would call virtual
        // hooks, and the derived class that overrides them is already destroyed here.
        m_runDlg->FinishRun();
        delete m_runDlg;
    }
    delete m_translator;
}

bool CFlowRunner::CheckActCondition(QString& condition)
{
    Q_UNUSED(condition)
    return true;
}

bool CFlowRunner::DoAction(QString& actType, QString& actObj)
{
    Q_UNUSED(actType)
    Q_UNUSED(actObj)
    return true;
}

void CFlowRunner::ShowTip(const QString& text)
{
    Q_UNUSED(text)
}

bool CFlowRunner::PreStart()
{
    return true;
}

bool CFlowRunner::PostStop()
{
    return true;
}

void CFlowRunner::InitExec(const QString& folder)
{
    m_folder = folder;
}

// The old translator is removed first, so other languages fall back to the texts in the source.
// The run dialog looks up its labels while it is built, so call this before the first load.
void CFlowRunner::LoadLanguage(enumLanguage language)
{
    QCoreApplication::removeTranslator(m_translator);
    if (language != LanguageEnglish)
        return;
    if (m_translator->load(QStringLiteral(":/i18n/flowrunner_en.qm")))
        QCoreApplication::installTranslator(m_translator);
    else
        qWarning() << "flowrunner: English translation not found";
}

QString CFlowRunner::SelectTicket()
{
    std::unique_ptr<QDialog> chooser(CreateTicketChooser());
    if (chooser->exec() != QDialog::Accepted)
        return QString();
    return ChosenTicket(chooser.get());
}

QDialog* CFlowRunner::CreateTicketChooser(QWidget* parent) const
{
    auto* chooser = new SelDlg(parent);
    chooser->SetTickets(CFlowModel::GetTicketList(m_folder));
    return chooser;
}

// A null pointer or a dialog of another type also gives "".
QString CFlowRunner::ChosenTicket(const QDialog* chooser)
{
    const auto* dlg = qobject_cast<const SelDlg*>(chooser);
    return dlg && dlg->result() == QDialog::Accepted ? dlg->GetSelection() : QString();
}

bool CFlowRunner::Load(const QString& fileName)
{
    if (!m_runDlg)
        m_runDlg = new RunDlg(m_secondMs);

    if (m_runDlg->IsRunning()) {
        qWarning() << "sequence is already running!";
        m_runDlg->show();
        m_runDlg->raise();
        return false;
    }

    // A refused name goes on as an empty path: the dialog then fails to read it and reports that,
    // rather than keeping the earlier ticket ready to start.
    QString path;
    if (CFlowModel::IsSafeFileName(fileName))
        path = m_folder + fileName;
    else
        qWarning().noquote() << QStringLiteral("ticket file name refused: ") + fileName;
    m_runDlg->SetTicket(this, path);
    m_runDlg->show();
    m_runDlg->raise();
    return m_runDlg->IsLoaded();
}

// Uses the round count and delay the dialog's boxes hold at that moment. StartRun works through a
// first stretch before it returns, so hooks may already have been called, and a short ticket may
// even be over. True means the ticket was loaded, not that it succeeded.
bool CFlowRunner::RunTicket(const QString& fileName, bool start)
{
    if (!Load(fileName))
        return false;
    if (start)
        m_runDlg->StartRun();
    return true;
}

bool CFlowRunner::RunTicket(const QString& fileName, bool start, int roundCount, int roundDelay)
{
    if (!Load(fileName))
        return false;
    if (start) {
        // Has to come before StartRun, which reads both values from the boxes.
        m_runDlg->SetRunParams(roundCount, roundDelay);
        m_runDlg->StartRun();
    }
    return true;
}

// PostStop is asked through the dialog even when nothing runs; its answer is not passed on.
bool CFlowRunner::StopTicket()
{
    if (m_runDlg)
        m_runDlg->StopRun();
    return true;
}

bool CFlowRunner::IsRunning() const
{
    return m_runDlg && m_runDlg->IsRunning();
}

bool CFlowRunner::GetRunStatus(QString& ticketName, int& step, int& stepCount, int& round, int& roundCount,
                               QString& stepDesc) const
{
    return m_runDlg && m_runDlg->GetRunStatus(ticketName, step, stepCount, round, roundCount, stepDesc);
}

FlowRunOutcome CFlowRunner::LastRunOutcome() const
{
    return m_runDlg ? m_runDlg->LastOutcome() : FlowRunOutcome();
}

QString CFlowRunner::TakeFailReason()
{
    // Swapping with an empty string hands a reason out once, so it cannot be shown for a later
    // step.
    QString reason;
    reason.swap(m_failReason);
    return reason;
}

void CFlowRunner::SetFailReason(const QString& reason)
{
    m_failReason = reason;
}

// Lengths below 1 ms are raised to 1. A dialog that does not exist yet gets the value when Load
// creates it.
void CFlowRunner::SetSecondLength(int ms)
{
    m_secondMs = qMax(1, ms);
    if (m_runDlg)
        m_runDlg->SetSecondLength(m_secondMs);
}

QString CFlowRunner::TakeStepNote()
{
    QString note;
    note.swap(m_stepNote);
    return note;
}

void CFlowRunner::SetStepNote(const QString& note)
{
    m_stepNote = note;
}
