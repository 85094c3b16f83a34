#pragma once

#include <QString>

// The limits of a writer slider (and of the motor panel's speed slider): a range from lower
// to upper walked in steps of step.

// The most positions a slider gets, however small the step is against the range.
constexpr int SLIDER_MAX_STEPS = 1000000;
// The smallest step the limit editors take.
constexpr double SLIDER_MIN_STEP = 1e-6;

// The slider's highest position: (upper - lower) / step + 0.5, truncated toward zero, then
// limited to 1..SLIDER_MAX_STEPS (1 when it is not a number).
int SliderStepCount(double lower, double upper, double step);

// Reads the three limit texts a user typed into a table: each must be a number, lower below
// upper with a finite distance between them, and step at least SLIDER_MIN_STEP. False, with
// the reason in error, when they are not.
bool ParseSliderLimits(const QString &lowerText, const QString &upperText,
                       const QString &stepText, double &lower, double &upper, double &step,
                       QString &error);
