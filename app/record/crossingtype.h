#pragma once

#include <QString>
#include <QStringList>

// The kinds of threshold crossing of the trigger and recorder conditions. The condition
// editors offer CROSS_UP and CROSS_DOWN.
enum CrossingType {
    CROSS_NONE = 0,
    CROSS_UP = 1,
    CROSS_DOWN = 2,
    CROSS_ERR = 3
};

// "null", "正向越限", "反向越限", "err", indexed by CrossingType: the source texts.
const QStringList &LimitStateNames();
// The text of a kind in the language in force (translation context "LimitState"); "err" for
// a number outside CrossingType. What the dialogs, the condition labels and the project file
// show and write.
QString LimitStateText(int type);
// The kind a text names: CROSS_UP or CROSS_DOWN for their source text, their English text or
// their text in the language in force, CROSS_NONE for any other text. A project saved in
// either language reads back the same.
int LimitStateFromName(const QString &text);
