/*
 * Records variables into per-channel rings around a trigger and then streams the rings over the
 * RTT up channels with the same index. viewer_poll handles arm and reset requests from the control
 * block, while viewer_tick samples, tests the trigger and sends, moving recState from armed
 * through triggered and ready to complete. arm copies the settings into s_rec, so editing the
 * block does not disturb a recording in progress.
 */
#include "viewer.h"

#include <string.h>

#include "demovars.h"
#include "memaccess.h"
#include "rtt.h"

#define OP_RISING 1u
#define OP_FALLING 2u

VytViewer _VYT_VIEWER = {
    .name = "VYT_VIEWER",
    .chanCount = VIEWER_CHANNELS,
    .timeBase = 1,
};

/* Stops the build when padding or a changed field alters the block's size of 48 bytes plus 8 per
   channel. */
_Static_assert(sizeof(VytViewer) == 20u + 8u * VIEWER_CHANNELS + 28u, "trigger block offset");

/* The recording; the layout is taken from the block when the recorder arms. */
static struct {
    uint64_t samples[VIEWER_CHANNELS][VIEWER_DEPTH];
    uint32_t addr[VIEWER_CHANNELS];
    uint32_t width[VIEWER_CHANNELS];
    uint32_t timeBase;
    uint32_t trigAddr;
    uint32_t trigWidth;
    uint32_t trigKind;  /* DEMO_KIND_... */
    uint32_t trigOp;
    float threshold;
    uint32_t postCount;
    uint32_t tickCount;
    uint32_t taken;     /* samples taken since arming */
    uint32_t postLeft;
    int havePrevious;
    double previous;
    uint32_t sent[VIEWER_CHANNELS]; /* samples sent out per channel */
} s_rec;

static int channel_used(uint32_t ch)
{
    /* arm zeroes both fields when the width is not 1, 2, 4 or 8, so such a channel counts as
       unused. */
    return s_rec.addr[ch] != 0 && s_rec.width[ch] != 0;
}

static void arm(void)
{
    const VytViewer *v = &_VYT_VIEWER;
    for (uint32_t ch = 0; ch < VIEWER_CHANNELS; ++ch) {
        const uint32_t w = v->chanWidth[ch];
        const int widthOk = (w == 1 || w == 2 || w == 4 || w == 8);
        s_rec.addr[ch] = widthOk ? v->chanAddr[ch] : 0;
        s_rec.width[ch] = widthOk ? w : 0;
    }
    s_rec.timeBase = v->timeBase ? v->timeBase : 1u;
    s_rec.trigAddr = v->trigAddr;
    /* Without a known format the trigger variable is taken as unsigned, with the width of a
       channel that records the same address, or else 4 bytes. */
    if (!demo_var_format(v->trigAddr, &s_rec.trigWidth, &s_rec.trigKind)) {
        s_rec.trigWidth = 4;
        s_rec.trigKind = DEMO_KIND_UNSIGNED;
        for (uint32_t ch = 0; ch < VIEWER_CHANNELS; ++ch) {
            if (channel_used(ch) && s_rec.addr[ch] == v->trigAddr)
                s_rec.trigWidth = s_rec.width[ch];
        }
    }
    s_rec.trigOp = v->trigOp;
    /* The block holds the threshold as the bit pattern of a float: 0x3F800000 becomes 1.0. */
    const uint32_t bits = v->trigThreshold;
    memcpy(&s_rec.threshold, &bits, sizeof(bits));
    /* The cap leaves room for at least the trigger sample itself. */
    s_rec.postCount = v->postCount < VIEWER_DEPTH ? v->postCount : VIEWER_DEPTH - 1u;
    s_rec.tickCount = 0;
    s_rec.taken = 0;
    s_rec.havePrevious = 0;
    /* Set last, because viewer_tick starts using s_rec as soon as it sees this state. */
    _VYT_VIEWER.recState = REC_ARMED;
}

void viewer_init(void)
{
    memset(&s_rec, 0, sizeof(s_rec));
}

void viewer_poll(void)
{
    VytViewer *v = &_VYT_VIEWER;
    /* A reset wins over a pending arm request and cancels it. Arming leaves recArm set; the
       REC_IDLE test is what stops the next poll from arming again. */
    if (v->recReset) {
        v->recArm = 0;
        v->recReset = 0;
        v->recState = REC_IDLE;
    } else if (v->recArm && v->recState == REC_IDLE) {
        arm();
    }
}

/* The value of width bytes read as raw (zero-extended), as a variable of that kind holds it. */
static double as_number(uint64_t raw, uint32_t width, uint32_t kind)
{
    if (kind == DEMO_KIND_FLOAT && width == 4) {
        const uint32_t bits = (uint32_t)raw;
        float f;
        memcpy(&f, &bits, sizeof(f));
        return (double)f;
    }
    if (kind == DEMO_KIND_FLOAT && width == 8) {
        double d;
        memcpy(&d, &raw, sizeof(d));
        return d;
    }
    if (kind == DEMO_KIND_SIGNED && width < 8) {
        /* Sign extension by flipping and subtracting the sign bit: for width 1, 0xFF becomes 0x7F
           - 0x80 = -1, and 0x7F becomes 0xFF - 0x80 = 127. */
        const uint64_t sign = (uint64_t)1 << (8u * width - 1u);
        return (double)(int64_t)((raw ^ sign) - sign);
    }
    if (kind == DEMO_KIND_SIGNED)
        return (double)(int64_t)raw;
    return (double)raw;
}

static int triggered(void)
{
    uint64_t raw;
    /* Any other operation means no condition, so the recording triggers as soon as enough samples
       exist. */
    if (s_rec.trigOp != OP_RISING && s_rec.trigOp != OP_FALLING)
        return 1;
    /* A failed read leaves the previous value alone, so the next good one is compared with the
       last good one. */
    if (!mem_read_value(s_rec.trigAddr, s_rec.trigWidth, &raw))
        return 0;
    const double current = as_number(raw, s_rec.trigWidth, s_rec.trigKind);
    const int had = s_rec.havePrevious;
    const double previous = s_rec.previous;
    s_rec.previous = current;
    s_rec.havePrevious = 1;
    /* Only a crossing fires, and the first value has nothing to cross from. With threshold 10, a
       step from 9 to 10 fires and one from 10 to 11 does not. */
    if (s_rec.trigOp == OP_RISING)
        return had && previous < s_rec.threshold && current >= s_rec.threshold;
    return had && previous > s_rec.threshold && current <= s_rec.threshold;
}

static void take_sample(void)
{
    const uint32_t slot = s_rec.taken % VIEWER_DEPTH;
    for (uint32_t ch = 0; ch < VIEWER_CHANNELS; ++ch) {
        uint64_t raw = 0;
        /* A faulting read is stored as 0, which keeps the channels aligned sample by sample. */
        if (channel_used(ch) && !mem_read_value(s_rec.addr[ch], s_rec.width[ch], &raw))
            raw = 0;
        s_rec.samples[ch][slot] = raw;
    }
    ++s_rec.taken;
}

static void start_sending(void)
{
    memset(s_rec.sent, 0, sizeof(s_rec.sent));
    _VYT_VIEWER.recState = REC_READY;
}

/* Sends what fits of the recording; true when all of it went out and the host read it. */
static int send_some(void)
{
    int done = 1;
    /* The oldest sample kept. With a depth of 8 and 13 taken, sending would start at slot 5 and
       wrap after slot 7. The trigger rule in viewer_tick ensures that taken is at least the depth. */
    const uint32_t first = s_rec.taken - VIEWER_DEPTH;
    for (uint32_t ch = 0; ch < VIEWER_CHANNELS; ++ch) {
        if (!channel_used(ch))
            continue;
        /* Values of 1 and 2 bytes go out zero-extended to 4. */
        const uint32_t size = s_rec.width[ch] == 8u ? 8u : 4u;
        while (s_rec.sent[ch] < VIEWER_DEPTH) {
            const uint32_t slot = (first + s_rec.sent[ch]) % VIEWER_DEPTH;
            const uint64_t v = s_rec.samples[ch][slot];
            uint8_t bytes[8];
            for (uint32_t i = 0; i < 8u; ++i)
                bytes[i] = (uint8_t)(v >> (8u * i));
            /* The ring is full; sent keeps the position, and a later tick resumes with this same
               sample. */
            if (!rtt_up_write(ch, bytes, size))
                break;
            ++s_rec.sent[ch];
        }
        if (s_rec.sent[ch] < VIEWER_DEPTH || !rtt_up_drained(ch))
            done = 0;
    }
    return done;
}

void viewer_tick(void)
{
    VytViewer *v = &_VYT_VIEWER;
    const uint32_t state = v->recState;
    if (state == REC_ARMED || state == REC_TRIGGERED) {
        /* A timeBase of 5 samples on every fifth tick. */
        if (++s_rec.tickCount < s_rec.timeBase)
            return;
        s_rec.tickCount = 0;
        take_sample();
        if (state == REC_ARMED) {
            /* The condition is tracked from the first sample, but a trigger counts only once
             * enough samples precede it to fill the recording. */
            const int fired = triggered();
            if (fired && s_rec.taken >= VIEWER_DEPTH - s_rec.postCount) {
                s_rec.postLeft = s_rec.postCount;
                v->recState = REC_TRIGGERED;
                /* With no samples to follow, the recording ends here; otherwise the decrement at
                   the next sample would wrap from 0 to 0xFFFFFFFF. */
                if (s_rec.postLeft == 0)
                    start_sending();
            }
        } else if (--s_rec.postLeft == 0) {
            start_sending();
        }
    } else if (state == REC_READY) {
        if (send_some())
            v->recState = REC_COMPLETE;
    }
}
