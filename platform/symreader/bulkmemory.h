#pragma once

#include <cstddef>

// Large blocks of memory for the reader's bulk data (the file's bytes, the records), taken
// from the system with all their pages at once. Where the system offers huge pages, a block
// lies on them, 2 MiB aligned: one page per 2 MiB instead of 512, which the first write to
// fresh memory pays for page by page. Elsewhere the block's pages are made in the one call
// that maps it. The memory is zero-filled.
namespace BulkMemory {

// Null when the system has no memory left.
void *Allocate(std::size_t bytes);
// Takes back a block of Allocate(), with the same size.
void Free(void *block, std::size_t bytes);

} // namespace BulkMemory
