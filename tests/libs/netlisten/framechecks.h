#pragma once

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <future>

// The frames of the transport tests: a length byte and that many bytes.
bool LengthFrameComplete(const QByteArray &bytes);
QByteArray LengthFrame(const QByteArray &payload);

// Frame checks that record what they were given and on which thread.
bool RecordingCheck(const QByteArray &bytes); // length frames
bool LineCheck(const QByteArray &bytes);      // complete at a trailing '\n'

namespace CheckLog {
void Clear();
// Whether a check was given exactly these bytes.
bool Saw(const QByteArray &bytes);
QStringList Threads();
int Largest();
} // namespace CheckLog

template<typename T>
bool Ready(const std::future<T> &future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
