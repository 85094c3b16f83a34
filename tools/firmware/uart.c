#include "uart.h"

#include "board.h"

/* Received bytes wait here between the receive interrupt and the main loop. The emulated
 * UART holds a single byte, so it is emptied at once; the main loop sleeps in between, which
 * keeps the emulator free to deliver the next byte. */
#define RX_RING_SIZE 512u

static volatile uint8_t s_rxRing[RX_RING_SIZE];
static volatile uint32_t s_rxHead; /* written by the interrupt */
static volatile uint32_t s_rxTail; /* written by the main loop */

void UART0_RX_Handler(void)
{
    UART0_INTCLEAR = UART_INT_RX;
    while (UART0_STATE & UART_STATE_RXFULL) {
        const uint8_t c = (uint8_t)UART0_DATA;
        const uint32_t next = (s_rxHead + 1u) % RX_RING_SIZE;
        if (next != s_rxTail) { /* on overflow the byte is lost; the agent resynchronises */
            s_rxRing[s_rxHead] = c;
            s_rxHead = next;
        }
    }
}

void uart_init(void)
{
    /* The divider does not pace the emulated line, but the UART refuses a divider below 16. */
    UART0_BAUDDIV = 16u;
    UART0_CTRL = UART_CTRL_TXEN | UART_CTRL_RXEN | UART_CTRL_RXINTEN;
    NVIC_ISER0 = 1u << UART0_RX_IRQ;
}

int uart_getc(void)
{
    const uint32_t tail = s_rxTail;
    if (tail == s_rxHead)
        return -1;
    const int c = s_rxRing[tail];
    s_rxTail = (tail + 1u) % RX_RING_SIZE;
    return c;
}

int uart_rx_pending(void)
{
    return s_rxTail != s_rxHead;
}

void uart_write(const uint8_t *data, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        while (UART0_STATE & UART_STATE_TXFULL) {
        }
        UART0_DATA = data[i];
    }
}
