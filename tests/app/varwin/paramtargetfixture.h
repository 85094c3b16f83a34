#pragma once

// What the writer and motor-panel tests against the simulated target share: the bytes a
// value takes in the target's little-endian RAM, and a slider moved as the mouse moves it.
#include "myslider.h"

#include <QByteArray>
#include <QtEndian>

inline QByteArray Le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray LeFloat(float value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Pressed, moved to the position, released: sliderMoved, then sliderReleased.
inline void Drag(MySlider *slider, int position)
{
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
}
