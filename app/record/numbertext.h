#pragma once

#include <QString>

// Numbers as texts that read back as the same number: where a number is written to a variable,
// kept in a cell that is read again, or handed to a computation, never rounded to a few digits.

// The shortest decimal text that reads back as exactly this double: "0.1", "1234567",
// "0.123456789", "1e+20" (fixed or with an exponent, whichever is shorter).
QString NumberText(double value);
// The same for a float, at a float's precision ("0.1" for 0.1f, not the double it widens to).
QString NumberText(float value);
// A number computed from a slider position or a limit arithmetic carries binary noise in its last
// bits (0.30000000000000004 for 3 steps of 0.1): the text of the value rounded to 15 significant
// digits, the most a double always keeps, so "0.3" and "1234567".
QString SteppedNumberText(double value);
