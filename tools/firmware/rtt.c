/*
 * Holds the RTT control block with its ring buffers in static RAM and moves bytes through them.
 * rtt_init must run before the other functions, which take buffer sizes and addresses from the
 * descriptors. An up write copies its data first and then publishes it through WrOff, with
 * interrupts masked so that writers cannot interleave; a down read consumes bytes and then moves
 * RdOff.
 */
#include "rtt.h"

#include <string.h>

#include "board.h"

#define TERMINAL_UP_SIZE 1024u
#define SCOPE_UP_SIZE 4096u
#define RECORDER_UP_SIZE 1024u
#define TERMINAL_DOWN_SIZE 256u

__attribute__((section(".rtt"), used)) RttControlBlock _SEGGER_RTT;

static uint8_t s_upTerminal[TERMINAL_UP_SIZE];
static uint8_t s_upScope[SCOPE_UP_SIZE];
static uint8_t s_upRecorder[3][RECORDER_UP_SIZE];
static uint8_t s_downTerminal[TERMINAL_DOWN_SIZE];

static const char *const s_upNames[RTT_UP_COUNT] = {"Terminal", "Scope", "Recorder2", "Recorder3",
                                                    "Recorder4"};

static void set_desc(RttBufferDesc *desc, const char *name, uint8_t *buffer, uint32_t size)
{
    desc->sName = name;
    desc->pBuffer = buffer;
    desc->SizeOfBuffer = size;
    desc->WrOff = 0;
    desc->RdOff = 0;
    desc->Flags = 0;
}

void rtt_init(void)
{
    RttControlBlock *cb = &_SEGGER_RTT;
    memset(cb, 0, sizeof(*cb));
    cb->MaxNumUpBuffers = RTT_UP_COUNT;
    cb->MaxNumDownBuffers = RTT_DOWN_COUNT;
    set_desc(&cb->aUp[0], s_upNames[0], s_upTerminal, TERMINAL_UP_SIZE);
    set_desc(&cb->aUp[1], s_upNames[1], s_upScope, SCOPE_UP_SIZE);
    for (unsigned i = 2; i < RTT_UP_COUNT; ++i)
        set_desc(&cb->aUp[i], s_upNames[i], s_upRecorder[i - 2], RECORDER_UP_SIZE);
    set_desc(&cb->aDown[0], "Terminal", s_downTerminal, TERMINAL_DOWN_SIZE);
    /* The identifier goes in last: a host that finds it finds a complete block. */
    __asm volatile("dmb" ::: "memory");
    /* Ten characters and the terminating zero; the memset above has cleared the rest of the field. */
    memcpy(cb->acID, "SEGGER RTT", 11);
}

uint32_t rtt_up_free(unsigned channel)
{
    const RttBufferDesc *d = &_SEGGER_RTT.aUp[channel];
    /* Each offset is read once, since the host may move RdOff meanwhile. With size 1024, WrOff
       1000 and RdOff 10, 33 bytes are free; with WrOff 5 and RdOff 10, 4 are; equal offsets mean
       empty, so 1023. */
    const uint32_t rd = d->RdOff;
    const uint32_t wr = d->WrOff;
    if (rd > wr)
        return rd - wr - 1u;
    return d->SizeOfBuffer - 1u - (wr - rd);
}

int rtt_up_write(unsigned channel, const void *data, uint32_t n)
{
    if (channel >= RTT_UP_COUNT)
        return 0;
    RttBufferDesc *d = &_SEGGER_RTT.aUp[channel];
    const uint32_t primask = irq_save();
    int written = 0;
    /* A read offset the host corrupted past the end would make the free space meaningless. */
    if (d->RdOff < d->SizeOfBuffer && n <= rtt_up_free(channel)) {
        const uint8_t *src = data;
        uint32_t wr = d->WrOff;
        /* Splits the copy at the end of the ring: with size 1024, WrOff 1020 and n 10, 4 bytes go
           to the end and 6 to the start, and WrOff becomes 1030 - 1024 = 6. */
        const uint32_t first = (d->SizeOfBuffer - wr < n) ? d->SizeOfBuffer - wr : n;
        memcpy(d->pBuffer + wr, src, first);
        memcpy(d->pBuffer, src + first, n - first);
        wr += n;
        if (wr >= d->SizeOfBuffer)
            wr -= d->SizeOfBuffer;
        /* The data must be in memory before the new WrOff tells the host to read it. */
        __asm volatile("dmb" ::: "memory");
        d->WrOff = wr;
        written = 1;
    }
    irq_restore(primask);
    return written;
}

int rtt_up_drained(unsigned channel)
{
    const RttBufferDesc *d = &_SEGGER_RTT.aUp[channel];
    return d->RdOff == d->WrOff;
}

uint32_t rtt_down_read(unsigned channel, uint8_t *out, uint32_t max)
{
    if (channel >= RTT_DOWN_COUNT)
        return 0;
    RttBufferDesc *d = &_SEGGER_RTT.aDown[channel];
    const uint32_t size = d->SizeOfBuffer;
    const uint32_t wr = d->WrOff;
    uint32_t rd = d->RdOff;
    /* An offset outside the ring reads as no data, which keeps the loop below within the buffer. */
    if (wr >= size || rd >= size)
        return 0;
    uint32_t n = 0;
    while (rd != wr && n < max) {
        out[n++] = d->pBuffer[rd];
        if (++rd == size)
            rd = 0;
    }
    d->RdOff = rd;
    return n;
}
