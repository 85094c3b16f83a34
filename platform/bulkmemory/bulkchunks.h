#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Elements appended one after another into chunks that never move, where they stay until the
// whole goes: for what a thread gathers and another takes. No element is copied when the list
// grows, and no spare half is held.
template <typename T>
class CBulkChunks
{
public:
    static constexpr std::size_t kChunkBytes = std::size_t(256) << 10;
    static constexpr std::size_t kPerChunk = kChunkBytes / sizeof(T);
    static_assert(kPerChunk > 0, "an element larger than a chunk");

    CBulkChunks() = default;
    CBulkChunks(const CBulkChunks &) = delete;
    CBulkChunks &operator=(const CBulkChunks &) = delete;
    CBulkChunks(CBulkChunks &&other) noexcept : m_chunks(std::move(other.m_chunks)), m_size(other.m_size)
    {
        other.m_chunks.clear();
        other.m_size = 0;
    }
    CBulkChunks &operator=(CBulkChunks &&other) noexcept
    {
        if (this != &other) {
            Clear();
            m_chunks.swap(other.m_chunks);
            std::swap(m_size, other.m_size);
        }
        return *this;
    }
    ~CBulkChunks() { Clear(); }

    std::size_t size() const { return m_size; }
    T &operator[](std::size_t index) { return m_chunks[index / kPerChunk][index % kPerChunk]; }
    const T &operator[](std::size_t index) const { return m_chunks[index / kPerChunk][index % kPerChunk]; }

    void push_back(T value)
    {
        if (m_size == m_chunks.size() * kPerChunk) {
            void *chunk = std::malloc(kPerChunk * sizeof(T));
            if (!chunk)
                throw std::bad_alloc();
            m_chunks.push_back(static_cast<T *>(chunk));
        }
        new (&m_chunks[m_size / kPerChunk][m_size % kPerChunk]) T(std::move(value));
        ++m_size;
    }

    void Clear()
    {
        for (std::size_t index = 0; index < m_size; ++index)
            (*this)[index].~T();
        for (T *chunk : m_chunks)
            std::free(chunk);
        m_chunks.clear();
        m_size = 0;
    }

private:
    std::vector<T *> m_chunks;
    std::size_t m_size = 0;
};
