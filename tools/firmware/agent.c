#include "agent.h"

#include <string.h>

#include "board.h"
#include "memaccess.h"
#include "uart.h"

#define FRAME_START 'h'
#define HEADER_SIZE 4u
#define CMD_READ 1u
#define CMD_WRITE 2u
#define MAX_FRAME (HEADER_SIZE + 255u)
/* A partial frame older than this is dropped, so a lost byte cannot wedge the agent. */
#define STALE_MS 200u

static uint8_t s_rx[MAX_FRAME];
static uint32_t s_rxLen;
static uint32_t s_lastByteMs;
static AgentWriteHook s_writeHook;

static uint8_t xor_bytes(const uint8_t *data, uint32_t n)
{
    uint8_t x = 0;
    while (n--)
        x ^= *data++;
    return x;
}

static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void send_reply(uint8_t seq, uint8_t command, const uint8_t *body, uint32_t bodyLen)
{
    uint8_t frame[HEADER_SIZE + 1u + AGENT_MAX_READ];
    frame[0] = FRAME_START;
    frame[1] = seq;
    frame[2] = (uint8_t)(1u + bodyLen);
    frame[4] = command;
    memcpy(frame + 5, body, bodyLen);
    frame[3] = xor_bytes(frame + HEADER_SIZE, 1u + bodyLen);
    uart_write(frame, HEADER_SIZE + 1u + bodyLen);
}

/* Handles one frame that passed the checks; n is its N. */
static void handle_frame(const uint8_t *frame, uint32_t n)
{
    const uint8_t seq = frame[1];
    const uint32_t addr = le32(frame + 5);
    if (frame[4] == CMD_READ) {
        uint8_t data[AGENT_MAX_READ];
        const uint32_t size = frame[9];
        uint32_t got = 0;
        if (size <= AGENT_MAX_READ)
            got = mem_copy_checked((uint32_t)data, addr, size);
        send_reply(seq, CMD_READ, data, got);
    } else {
        const uint32_t len = n - 5u;
        const uint32_t primask = irq_save();
        const uint32_t done = mem_copy_checked(addr, (uint32_t)(frame + 9), len);
        if (s_writeHook)
            s_writeHook();
        irq_restore(primask);
        const uint8_t ack = (done == len) ? 1u : 0u;
        send_reply(seq, CMD_WRITE, &ack, 1u);
    }
}

/* Drops the first count bytes of the receive buffer. */
static void consume(uint32_t count)
{
    s_rxLen -= count;
    memmove(s_rx, s_rx + count, s_rxLen);
}

/* Whether the header at the buffer's head can start a request: only reads (N = 6) and
 * writes (N >= 5) exist. */
static int plausible_header(void)
{
    const uint32_t n = s_rx[2];
    const uint8_t command = s_rx[4];
    return (command == CMD_READ && n == 6u) || (command == CMD_WRITE && n >= 5u);
}

/* Answers every complete frame at the head of the buffer and drops bytes that cannot start
 * one, so that noise or a broken frame costs no more than the bytes it spans. */
static void scan(void)
{
    for (;;) {
        uint32_t skip = 0;
        while (skip < s_rxLen && s_rx[skip] != FRAME_START)
            ++skip;
        if (skip)
            consume(skip);
        if (s_rxLen < HEADER_SIZE + 1u)
            return;
        if (!plausible_header()) {
            consume(1u);
            continue;
        }
        const uint32_t n = s_rx[2];
        if (s_rxLen < HEADER_SIZE + n)
            return;
        if (xor_bytes(s_rx + HEADER_SIZE, n) == s_rx[3]) {
            handle_frame(s_rx, n);
            consume(HEADER_SIZE + n);
        } else {
            consume(1u);
        }
    }
}

void agent_init(AgentWriteHook hook)
{
    s_rxLen = 0;
    s_writeHook = hook;
}

void agent_poll(uint32_t now_ms)
{
    int c = uart_getc();
    if (c < 0) {
        if (s_rxLen && now_ms - s_lastByteMs > STALE_MS)
            s_rxLen = 0;
        return;
    }
    while (c >= 0) {
        if (s_rxLen == MAX_FRAME)
            consume(1u);
        s_rx[s_rxLen++] = (uint8_t)c;
        s_lastByteMs = now_ms;
        scan();
        c = uart_getc();
    }
}
