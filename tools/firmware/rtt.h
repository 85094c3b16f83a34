/* The SEGGER RTT control block `_SEGGER_RTT` and the target's side of its ring buffers.
 *
 * Layout in RAM (little-endian): a 16-byte identifier field starting "SEGGER RTT", the number
 * of up buffers and of down buffers (32-bit each), then the up-buffer descriptors and the
 * down-buffer descriptors, 24 bytes each: name address, buffer address, buffer size, write
 * offset, read offset, flags. The target writes up buffers and advances their write offset;
 * the host reads them and advances the read offset. Down buffers work the other way round.
 * One slot of each ring stays free, so a ring of size S holds at most S - 1 bytes. */
#ifndef FW_RTT_H
#define FW_RTT_H

#include <stdint.h>

#define RTT_UP_COUNT 5
#define RTT_DOWN_COUNT 1

#define RTT_CH_TERMINAL 0 /* text: the once-a-second line and the command echo */
#define RTT_CH_SCOPE 1    /* dynamic-RTT frames */

typedef struct {
    const char *sName;
    uint8_t *pBuffer;
    uint32_t SizeOfBuffer;
    volatile uint32_t WrOff;
    volatile uint32_t RdOff;
    uint32_t Flags;
} RttBufferDesc;

typedef struct {
    char acID[16];
    int32_t MaxNumUpBuffers;
    int32_t MaxNumDownBuffers;
    RttBufferDesc aUp[RTT_UP_COUNT];
    RttBufferDesc aDown[RTT_DOWN_COUNT];
} RttControlBlock;

extern RttControlBlock _SEGGER_RTT;

void rtt_init(void);

/* Free bytes of an up buffer. */
uint32_t rtt_up_free(unsigned channel);
/* Appends all n bytes to an up buffer, or nothing when they do not fit; 1 when written.
 * Safe to call from the tick interrupt and the main loop alike. */
int rtt_up_write(unsigned channel, const void *data, uint32_t n);
/* True when the host has read everything written to an up buffer. */
int rtt_up_drained(unsigned channel);
/* Takes up to max bytes the host wrote into a down buffer; returns how many. */
uint32_t rtt_down_read(unsigned channel, uint8_t *out, uint32_t max);

#endif
