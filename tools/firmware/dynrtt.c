/*
 * Samples a host-chosen list of memory items at a fixed rate and writes them to an RTT up channel.
 * The host fills in g_vytRttScope; dynrtt_poll watches its apply flag and has apply validate the
 * block and copy it into s_run. dynrtt_tick then works from that copy alone, while state and error
 * code go back to the host through the block. Call dynrtt_init before the first poll, since it
 * sets the flag value that edges are measured against.
 */
#include "dynrtt.h"

#include <string.h>

#include "memaccess.h"
#include "rtt.h"

#define DYNRTT_VERSION 2u

enum {
    ERR_VERSION = 1,
    ERR_ITEM_COUNT = 2,
    ERR_ITEM_SIZE = 3,
    ERR_ITEM_ADDR = 4,
    ERR_PAYLOAD_SIZE = 5,
};

VytRttScope g_vytRttScope = {
    .magic = {'V', 'Y'},
    .version = DYNRTT_VERSION,
    .sampleDiv = 1,
};
uint32_t g_dynRttDropped;

/* The configuration being streamed, copied at apply time so that host writes to the block
 * cannot change a sample half-way. */
static struct {
    int running;
    uint32_t itemCount;
    VytScopeItem items[DYNRTT_MAX_ITEMS];
    uint32_t sampleDiv;
    uint32_t framed;
    uint32_t divCount;
    uint8_t seq;
} s_run;
static uint8_t s_lastApply;

_Static_assert(sizeof(VytRttScope) == 92, "g_vytRttScope must be 92 bytes");

/* Returns 0 or the code of the first failing check. The order matters: the count is bounded before
   it indexes items, and all sizes are checked before any address is probed with one. */
static uint8_t validate(void)
{
    const VytRttScope *b = &g_vytRttScope;
    if (b->version != DYNRTT_VERSION)
        return ERR_VERSION;
    if (b->itemCount == 0 || b->itemCount > DYNRTT_MAX_ITEMS)
        return ERR_ITEM_COUNT;
    uint32_t payload = 0;
    for (uint32_t i = 0; i < b->itemCount; ++i) {
        const uint32_t size = b->items[i].size;
        if (size != 1 && size != 2 && size != 4 && size != 8)
            return ERR_ITEM_SIZE;
        payload += size;
    }
    for (uint32_t i = 0; i < b->itemCount; ++i) {
        uint64_t probe;
        if (b->items[i].addr == 0 || !mem_read_value(b->items[i].addr, b->items[i].size, &probe))
            return ERR_ITEM_ADDR;
    }
    /* Ten items of 8 bytes make 80 and are refused; eight of them make exactly 64 and fit. */
    if (payload > DYNRTT_MAX_PAYLOAD)
        return ERR_PAYLOAD_SIZE;
    return 0;
}

static void apply(void)
{
    VytRttScope *b = &g_vytRttScope;
    /* Streaming stops before validation, so a rejected configuration also ends the previous one. */
    s_run.running = 0;
    const uint8_t err = validate();
    if (err) {
        b->errorCode = err;
        b->state = DYNRTT_STATE_ERROR;
        return;
    }
    s_run.itemCount = b->itemCount;
    memcpy(s_run.items, b->items, sizeof(s_run.items));
    s_run.sampleDiv = b->sampleDiv ? b->sampleDiv : 1u;
    s_run.framed = b->checkMode != 0;
    s_run.divCount = 0;
    s_run.seq = 0;
    b->errorCode = 0;
    /* dynrtt_poll stops the stream on any other state, so this must be set for the stream to
       survive the next poll. */
    b->state = DYNRTT_STATE_RUNNING;
    s_run.running = 1;
}

void dynrtt_init(void)
{
    memset(&s_run, 0, sizeof(s_run));
    /* A flag that is already set at start does not count as an edge; a poll has to see it at 0
       first. */
    s_lastApply = g_vytRttScope.applyFlag;
}

void dynrtt_poll(void)
{
    VytRttScope *b = &g_vytRttScope;
    /* The flag is volatile, so it is read once: the edge test and the remembered value must agree. */
    const uint8_t applyFlag = b->applyFlag;
    if (applyFlag && !s_lastApply)
        apply();
    else if (s_run.running && (!applyFlag || b->state != DYNRTT_STATE_RUNNING))
        s_run.running = 0; /* the host is rewriting the block, or asked to stop */
    s_lastApply = applyFlag;
}

void dynrtt_tick(void)
{
    /* The counter advances only while running. With a divider of 5, four ticks return here and the
       fifth sends a sample. */
    if (!s_run.running || ++s_run.divCount < s_run.sampleDiv)
        return;
    s_run.divCount = 0;
    uint8_t frame[DYNRTT_MAX_PAYLOAD + 3u];
    uint8_t *payload = s_run.framed ? frame + 2 : frame;
    uint32_t pos = 0;
    for (uint32_t i = 0; i < s_run.itemCount; ++i) {
        const uint32_t size = s_run.items[i].size;
        /* An item that can no longer be read is sent as zeros, so the items after it keep their
           offsets. */
        if (mem_copy_checked((uint32_t)(payload + pos), s_run.items[i].addr, size) != size)
            memset(payload + pos, 0, size);
        pos += size;
    }
    uint32_t length = pos;
    if (s_run.framed) {
        frame[0] = 'Z';
        frame[1] = s_run.seq;
        uint8_t sum = 0;
        for (uint32_t i = 0; i < pos + 2u; ++i)
            sum = (uint8_t)(sum + frame[i]);
        frame[pos + 2u] = sum;
        length = pos + 3u;
    }
    /* Advances even when the write below fails, which is what makes a lost sample visible. It
       wraps from 255 to 0. */
    ++s_run.seq;
    if (!rtt_up_write(RTT_CH_SCOPE, frame, length))
        ++g_dynRttDropped;
}
