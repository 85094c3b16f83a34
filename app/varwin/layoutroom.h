#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Room on huge pages in the GUI thread's heap for one large block that a view takes while
// this object lives (the list of rows a tree view lays out, 32 MiB for half a million rows).
// The C library maps such a block on its own, fresh from the system, or takes it from its
// heap's end, fresh too: a page fault for each 4 KiB the view then fills, on a virtual machine
// most of the time of laying out half a million rows. While the room lives, a free slice of the
// heap larger than the block waits for it, starting on a 2 MiB boundary, its first `touched`
// bytes on huge pages made in one call (on pages of 4 KiB made in that call where the system
// has no huge pages).
//
// The room is made of blocks of the heap taken one after another (slices of at most kSlice
// bytes, which the C library takes from its heap once it has freed a mapped block larger than
// them, which the room makes it do), the huge pages made in the first while all are held, then
// freed as one, which a last slice kept behind it (the fence) holds off the heap's end: the C library neither gives it back to the system nor maps
// the view's block elsewhere. What the view leaves of the room goes back to the heap with the
// fence, and the view's block when it is freed, the heap's end to the system as for any block.
// Nothing is made where the slices do not come one after another. Only with the C library's
// own allocator on Linux. GUI thread only (its heap is the C library's first one), but for the
// pages of a room made Ahead, which its own thread makes while the slices are held; another
// thread that allocates from that heap meanwhile may take some of the room, at no harm.
//
// Making the pages is most of the room's time (their memory is cleared): a room made Ahead
// makes them on a thread of its own while its maker goes on; Open() makes those that thread has
// not come to yet and waits for it.
class CLayoutRoom
{
public:
    enum When { Now, Ahead };

    // `bytes`: the block's size as the view asks for it; `touched`: how much of it is used.
    CLayoutRoom(std::size_t bytes, std::size_t touched, When when = Now);
    ~CLayoutRoom();
    CLayoutRoom(const CLayoutRoom &) = delete;
    CLayoutRoom &operator=(const CLayoutRoom &) = delete;

    // Whether a room of these sizes holds a block of `bytes` with `touched` of it used.
    bool Holds(std::size_t bytes, std::size_t touched) const
    {
        return bytes <= m_bytes && touched <= m_touched;
    }
    // Makes the room ready for the block: the pages made, the slices freed into one. Once; the
    // constructor does it for a room made Now.
    void Open();

    // The C library raises its threshold to 32 MiB at most; a slice and 2 MiB stay below.
    static constexpr std::size_t kSlice = std::size_t(30) << 20;

private:
    void MakePages();

    std::size_t m_bytes = 0;
    std::size_t m_touched = 0;
    std::vector<void *> m_slices;   // until Open()
    std::size_t m_start = 0;        // where the room begins
    std::size_t m_room = 0;         // its length; 0 for no room
    std::thread m_pages;            // a room made Ahead: makes the pages
    std::atomic<std::size_t> m_nextPage{0};   // the next huge page of the room to make
    bool m_open = false;
    void *m_head = nullptr;
    void *m_fence = nullptr;
};
