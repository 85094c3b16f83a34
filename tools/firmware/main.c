/* Test firmware for the emulated MPS2 AN385 board: the packet agent on UART0, the SEGGER RTT
 * control block, the recorder and dynamic-RTT control blocks, and a set of live globals.
 *
 * RTT up channel 0 gets the line "uptime <s> s, cnt32=<t>\n" once a second (s seconds, t the
 * millisecond counter at that moment). Every command written into down channel 0 comes back on
 * up channel 0 as "echo: <command>\n": a command ends at '\n' or '\r', after 120 characters,
 * or when COMMAND_IDLE_MS pass without a further byte (a console sends a command as typed,
 * without a line end). */
#include <stdint.h>

#include "agent.h"
#include "board.h"
#include "demovars.h"
#include "dynrtt.h"
#include "rtt.h"
#include "uart.h"
#include "viewer.h"

#define LINE_MAX 120u
/* Long enough for a line the host writes in pieces to arrive whole. */
#define COMMAND_IDLE_MS 300u

static volatile uint32_t s_ms;
static volatile uint32_t s_secondsDue;

static void control_blocks_poll(void)
{
    dynrtt_poll();
    viewer_poll();
}

void SysTick_Handler(void)
{
    const uint32_t t = s_ms + 1u;
    s_ms = t;
    demo_tick(t);
    control_blocks_poll();
    dynrtt_tick();
    viewer_tick();
    if (t % 1000u == 0)
        ++s_secondsDue;
}

/* Appends the decimal digits of v; returns the new end. */
static char *put_uint(char *p, uint32_t v)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10u);
        v /= 10u;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

static char *put_text(char *p, const char *s)
{
    while (*s)
        *p++ = *s++;
    return p;
}

static void send_uptime(uint32_t seconds, uint32_t t)
{
    char line[48];
    char *p = put_text(line, "uptime ");
    p = put_uint(p, seconds);
    p = put_text(p, " s, cnt32=");
    p = put_uint(p, t);
    *p++ = '\n';
    rtt_up_write(RTT_CH_TERMINAL, line, (uint32_t)(p - line));
}

static void send_echo(const char *cmd, uint32_t n)
{
    char line[LINE_MAX + 8u];
    char *p = put_text(line, "echo: ");
    for (uint32_t i = 0; i < n; ++i)
        *p++ = cmd[i];
    *p++ = '\n';
    rtt_up_write(RTT_CH_TERMINAL, line, (uint32_t)(p - line));
}

/* Collects the commands the host writes into down channel 0 and echoes each one. */
static void poll_commands(void)
{
    static char cmd[LINE_MAX];
    static uint32_t len;
    static uint32_t lastByteMs;
    uint8_t chunk[32];
    uint32_t n;
    while ((n = rtt_down_read(0, chunk, sizeof(chunk))) != 0) {
        lastByteMs = s_ms;
        for (uint32_t i = 0; i < n; ++i) {
            const char c = (char)chunk[i];
            if (c == '\n' || c == '\r') {
                if (len)
                    send_echo(cmd, len);
                len = 0;
            } else {
                cmd[len++] = c;
                if (len == LINE_MAX) {
                    send_echo(cmd, len);
                    len = 0;
                }
            }
        }
    }
    if (len && s_ms - lastByteMs >= COMMAND_IDLE_MS) {
        send_echo(cmd, len);
        len = 0;
    }
}

int main(void)
{
    rtt_init();
    dynrtt_init();
    viewer_init();
    uart_init();
    agent_init(control_blocks_poll);

    SYST_RVR = CORE_CLOCK_HZ / 1000u - 1u;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_ENABLE | SYST_CSR_TICKINT | SYST_CSR_CLKSOURCE;

    uint32_t seconds = 0;
    for (;;) {
        agent_poll(s_ms);
        poll_commands();
        if (s_secondsDue) {
            const uint32_t primask = irq_save();
            --s_secondsDue;
            irq_restore(primask);
            ++seconds;
            send_uptime(seconds, seconds * 1000u);
        }
        /* Sleep until the next byte or tick. */
        const uint32_t primask = irq_save();
        if (!uart_rx_pending())
            __asm volatile("wfi");
        irq_restore(primask);
    }
}
