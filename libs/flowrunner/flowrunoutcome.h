#pragma once

#include <QString>

// How the last run of a ticket ended, as its run window showed it.
struct FlowRunOutcome
{
    enum Result { None, Completed, Failed, Stopped };

    Result result = None;     // None until a run has ended
    QString ticketName;
    int step = 0;             // 0-based: the failed step, the step stopped at, or the step count
    int stepCount = 0;
    int round = 0;            // 0-based round it ended in
    int roundCount = 0;
    QString statusText;       // the run window's closing status text, with the hook's reason
};
