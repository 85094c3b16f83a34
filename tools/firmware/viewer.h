/* The recorder control block `_VYT_VIEWER` and the recorder behind it.
 *
 *  offset 0            name, 12 bytes, "VYT_VIEWER"
 *  offset 12           n = VIEWER_CHANNELS (5)
 *  offset 16           time base: milliseconds between samples (0 counts as 1)
 *  offset 20           variable address per channel, n x 32-bit
 *  offset 20 + 4n      variable width per channel (1, 2, 4 or 8 bytes), n x 32-bit
 *  offset 20 + 8n      trigger block: condition address, operator, threshold, post-trigger
 *                      count, recArm, recState, recReset (seven 32-bit words)
 *
 * The host writes the trigger block as (address, operator, threshold, count, 1, 0, 0), which
 * arms the recorder. Channel k (address and width both non-zero) records the variable into
 * RTT up channel k.
 *
 * recState: 0 idle; 1 armed, sampling and waiting for the trigger; 2 triggered, taking the
 * post-trigger samples; 3 buffers ready: the samples are going out on the RTT channels and
 * the host reads them; 4 complete: every sample went out and the host read them all.
 * Writing 1 to recReset stops the recorder and returns it to idle (recArm and recReset go
 * back to 0).
 *
 * Samples: each channel keeps the last VIEWER_DEPTH samples; a sample is the variable's
 * width bytes zero-extended to a 32-bit little-endian word, or the 8 bytes of an 8-byte
 * variable as they are. A trigger counts only once VIEWER_DEPTH - post-trigger count samples have been
 * taken (post-trigger count at most VIEWER_DEPTH - 1); after the trigger sample, post-trigger
 * count more samples are taken. The recording sent out is the last VIEWER_DEPTH samples,
 * oldest first, with the trigger sample at index VIEWER_DEPTH - 1 - post-trigger count.
 *
 * Trigger: the condition variable is read as the firmware holds it (demo_var_format: its
 * width, and signed, unsigned or floating point); an address the firmware does not know as a
 * variable is read with the width of a channel that records the same address, else as 4
 * bytes, unsigned. The value is compared with the threshold, an IEEE-754 single-precision
 * number. Operator 1 triggers on a rising crossing (previous
 * value below the threshold, current value at or above it), 2 on a falling crossing
 * (previous above, current at or below); an unreadable condition address never triggers.
 * Any other operator triggers on the first sample that may count. */
#ifndef FW_VIEWER_H
#define FW_VIEWER_H

#include <stdint.h>

#define VIEWER_CHANNELS 5u
#define VIEWER_DEPTH 200u

#define REC_IDLE 0u
#define REC_ARMED 1u
#define REC_TRIGGERED 2u
#define REC_READY 3u
#define REC_COMPLETE 4u

typedef struct {
    char name[12];
    uint32_t chanCount;
    uint32_t timeBase;
    uint32_t chanAddr[VIEWER_CHANNELS];
    uint32_t chanWidth[VIEWER_CHANNELS];
    uint32_t trigAddr;
    uint32_t trigOp;
    uint32_t trigThreshold;
    uint32_t postCount;
    volatile uint32_t recArm;
    volatile uint32_t recState;
    volatile uint32_t recReset;
} VytViewer;

extern VytViewer _VYT_VIEWER;

void viewer_init(void);
/* Looks for an arm or reset request from the host. */
void viewer_poll(void);
/* One millisecond passed: sample, trigger and send out as the state asks. */
void viewer_tick(void);

#endif
