/* The dynamic-RTT control block `g_vytRttScope` (92 bytes) and its streamer.
 *
 *  byte 0..1  magic "VY"            byte 6  apply flag (host: 0 while writing, then 1)
 *  byte 2     version 2             byte 7  error code (with state 3)
 *  byte 3     state: host writes 1; byte 8  check mode: 0 raw payloads, else framed
 *             2 RUNNING, 3 ERROR    byte 9..11 reserved
 *  byte 4     sample divider 1..255 byte 12 + 8i  item i: address (32-bit), size (1, 2, 4, 8),
 *  byte 5     item count 1..10                     kind (0 unsigned, 1 signed, 2 float), 0, 0
 *
 * The firmware takes a configuration on the rising edge of the apply flag: it validates it
 * (error codes 1 version, 2 item count, 3 item size, 4 item address zero or unreadable,
 * 5 payload above DYNRTT_MAX_PAYLOAD) and reports state 3 with the code, or state 2 and
 * starts streaming. While it streams, a state of 1 written by the host (with the apply flag
 * left at 1) stops it.
 *
 * Streaming: every `sample divider` milliseconds one sample of all items, in item order, each
 * in its size, little-endian, goes to RTT up channel 1. Framed mode wraps the payload as
 * 'Z', sequence, payload, checksum (8-bit sum of the bytes before it); the sequence starts
 * at 0 with each configuration and advances with every sample, so a sample dropped for lack
 * of room in the up buffer shows as a gap. A sample is written whole or not at all. */
#ifndef FW_DYNRTT_H
#define FW_DYNRTT_H

#include <stdint.h>

#define DYNRTT_MAX_ITEMS 10u
#define DYNRTT_MAX_PAYLOAD 64u
#define DYNRTT_STATE_CONFIG 1u
#define DYNRTT_STATE_RUNNING 2u
#define DYNRTT_STATE_ERROR 3u

typedef struct {
    uint32_t addr;
    uint8_t size;
    uint8_t kind;
    uint8_t reserved[2];
} VytScopeItem;

typedef struct {
    char magic[2];
    uint8_t version;
    volatile uint8_t state;
    uint8_t sampleDiv;
    uint8_t itemCount;
    volatile uint8_t applyFlag;
    uint8_t errorCode;
    uint8_t checkMode;
    uint8_t reserved[3];
    VytScopeItem items[DYNRTT_MAX_ITEMS];
} VytRttScope;

extern VytRttScope g_vytRttScope;

/* Samples not written because the up buffer was full, since start. */
extern uint32_t g_dynRttDropped;

void dynrtt_init(void);
/* Looks at the control block for a new configuration or a stop. */
void dynrtt_poll(void);
/* One millisecond passed: stream a sample when one is due. */
void dynrtt_tick(void);

#endif
