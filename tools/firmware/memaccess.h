/* Memory accesses on behalf of the host that survive a bus fault: an address the host
 * names may be unmapped, and the firmware must keep answering. */
#ifndef FW_MEMACCESS_H
#define FW_MEMACCESS_H

#include <stdint.h>

/* Copies n bytes from src to dst with the widest access that both addresses and n allow
 * (32, 16 or 8 bits), so that peripheral registers see the width they expect. Returns the
 * number of bytes copied before the first faulting access (n when none faulted). */
uint32_t mem_copy_checked(uint32_t dst, uint32_t src, uint32_t n);

/* Reads a value of 1, 2, 4 or 8 bytes, little-endian, zero-extended; false on a fault or
 * another width. */
int mem_read_value(uint32_t addr, uint32_t width, uint64_t *value);

/* Called by the fault handlers with the exception frame. Returns 1 when the fault came from
 * one of the accesses above (the frame is then set to resume after it). The accesses run
 * with interrupts masked, so their bus faults arrive as hard faults. */
int mem_fault_recover(uint32_t *frame);

#endif
