#pragma once

#include <QVector>

#include <cstddef>

// Large buffers that are filled at once: a plot's points, a spectrum's vectors. Memory the
// process touches for the first time costs a page fault per 4 KiB page, and on some machines
// (virtual ones above all) each costs tens of microseconds, so that filling tens of MiB takes
// longer than the work done with them. Where the kernel offers it, such buffers are asked to be
// backed by huge pages (2 MiB), one fault for what took 512.

// Buffers of this size and more are advised.
constexpr std::size_t kLargeBufferBytes = std::size_t(4) << 20;

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) with huge pages;
// nothing where that is not offered, and nothing for a range below kLargeBufferBytes.
void AdviseLargeBuffer(void *begin, std::size_t bytes);

// Writes zeros over [begin, begin + bytes), in chunks side by side on the plots' workers when the
// range is large: the page faults of memory touched for the first time then come several at a
// time. For memory made ready ahead of its use, on a thread that does not wait for it.
void TouchLarge(void *begin, std::size_t bytes);

// Sizes v to count elements, its memory (advised as ResizeLarge does) touched by TouchLarge;
// the elements are zeros. For plain numbers and records of them.
template <typename T>
void ResizeTouched(QVector<T> &v, int count)
{
    if (count > v.capacity()) {
        v.reserve(count);
        const std::size_t bytes = std::size_t(v.capacity()) * sizeof(T);
        AdviseLargeBuffer(v.data(), bytes);
        TouchLarge(v.data(), bytes);
    }
    v.resize(count);
}

// Resizes v to count elements; when that needs new memory of kLargeBufferBytes or more, the
// memory is advised before the new elements are written.
template <typename T>
void ResizeLarge(QVector<T> &v, int count)
{
    if (count > v.capacity() && std::size_t(count) * sizeof(T) >= kLargeBufferBytes) {
        v.reserve(count);
        AdviseLargeBuffer(v.data(), std::size_t(v.capacity()) * sizeof(T));
    }
    v.resize(count);
}
