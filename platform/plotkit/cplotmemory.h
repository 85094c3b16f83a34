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
