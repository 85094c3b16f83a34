/* The packet agent on UART0: answers the host's read and write requests.
 *
 * Frames, requests and replies alike (multi-byte fields little-endian):
 *   0 'h' | 1 sequence | 2 N = bytes from 4 to the end | 3 XOR of those N bytes |
 *   4 command (1 read, 2 write) | 5..8 address | read: 9 size | write: 9.. data
 * Read reply:  'h', seq, N = 1 + count, check, 1, count bytes of memory.
 * Write reply: 'h', seq, 2, check, 2, acknowledgement (1 written, 0 failed).
 * A read asks for at most 240 bytes; a larger or zero size, or an address range that faults,
 * gets the bytes that could be read (possibly none). Frames with a wrong check, an unknown
 * command or a length that does not fit the command get no reply; the agent resynchronises
 * on the next 'h', and drops a partial frame after 200 ms without a byte. */
#ifndef FW_AGENT_H
#define FW_AGENT_H

#include <stdint.h>

#define AGENT_MAX_READ 240u

/* Called after every write the host made, with interrupts off, so that the control blocks
 * see a host write before the next tick does. */
typedef void (*AgentWriteHook)(void);

void agent_init(AgentWriteHook hook);
/* Takes the bytes the UART holds and answers complete requests; now_ms drops a partial
 * frame that stopped arriving. */
void agent_poll(uint32_t now_ms);

#endif
