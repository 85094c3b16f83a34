#pragma once

#include "bulkmemory.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Elements appended one after another into chunks of bulk memory, where they stay until the
// whole goes: for what a thread gathers and another takes. Nothing of it lies in the gathering
// thread's heap, whose pages would stay with that thread once freed, and no element is copied
// when the list grows. A list that the taking thread gathers itself may take its chunks from
// the heap (UseHeap).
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
    CBulkChunks(CBulkChunks &&other) noexcept
        : m_chunks(std::move(other.m_chunks)), m_size(other.m_size), m_heap(other.m_heap)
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
            m_heap = other.m_heap;
        }
        return *this;
    }
    ~CBulkChunks() { Clear(); }

    // Chunks made from here on come from the heap.
    void UseHeap() { m_heap = true; }
    std::size_t size() const { return m_size; }
    T &operator[](std::size_t index) { return m_chunks[index / kPerChunk].elements[index % kPerChunk]; }
    const T &operator[](std::size_t index) const { return m_chunks[index / kPerChunk].elements[index % kPerChunk]; }

    void push_back(T value)
    {
        if (m_size == m_chunks.size() * kPerChunk) {
            void *chunk = m_heap ? std::malloc(kPerChunk * sizeof(T)) : BulkMemory::Allocate(kPerChunk * sizeof(T));
            if (!chunk)
                throw std::bad_alloc();
            m_chunks.push_back({static_cast<T *>(chunk), m_heap});
        }
        new (&m_chunks[m_size / kPerChunk].elements[m_size % kPerChunk]) T(std::move(value));
        ++m_size;
    }

    void Clear()
    {
        for (std::size_t index = 0; index < m_size; ++index)
            (*this)[index].~T();
        for (const Chunk &chunk : m_chunks) {
            if (chunk.heap)
                std::free(chunk.elements);
            else
                BulkMemory::Free(chunk.elements, kPerChunk * sizeof(T));
        }
        m_chunks.clear();
        m_size = 0;
    }

private:
    struct Chunk
    {
        T *elements;
        bool heap;
    };
    std::vector<Chunk> m_chunks;
    std::size_t m_size = 0;
    bool m_heap = false;
};
