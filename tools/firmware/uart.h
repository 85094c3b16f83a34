/* UART0 of the board: interrupt-driven receive, polled transmit. */
#ifndef FW_UART_H
#define FW_UART_H

#include <stdint.h>

void uart_init(void);
/* Next received byte, or -1 when none is waiting. */
int uart_getc(void);
/* True when a received byte waits. */
int uart_rx_pending(void);
void uart_write(const uint8_t *data, uint32_t n);

#endif
