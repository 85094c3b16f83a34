#include "memaccess.h"

#include "board.h"

/* Set while a checked access runs and when it faulted; the fault handler reads and sets them. */
static volatile uint32_t s_checking;
static volatile uint32_t s_faulted;

/* One load or store per function, so that a faulting access is a lone instruction the fault
 * handler can step over: the destination register then keeps its old value, and the flag
 * tells the caller. */
uint32_t memaccess_load8(uint32_t addr);
uint32_t memaccess_load16(uint32_t addr);
uint32_t memaccess_load32(uint32_t addr);
void memaccess_store8(uint32_t addr, uint32_t value);
void memaccess_store16(uint32_t addr, uint32_t value);
void memaccess_store32(uint32_t addr, uint32_t value);

#define ACCESS_FN(name, insn)                                                                   \
    "  .global " #name "\n"                                                                     \
    "  .type " #name ", %function\n"                                                            \
    "  .thumb_func\n" #name ":\n"                                                               \
    "  " insn "\n"                                                                              \
    "  bx lr\n"

__asm__("  .text\n"
        "  .syntax unified\n"
        "  .thumb\n"
        "  .align 1\n"
        ACCESS_FN(memaccess_load8, "ldrb r0, [r0]")
        ACCESS_FN(memaccess_load16, "ldrh r0, [r0]")
        ACCESS_FN(memaccess_load32, "ldr r0, [r0]")
        ACCESS_FN(memaccess_store8, "strb r1, [r0]")
        ACCESS_FN(memaccess_store16, "strh r1, [r0]")
        ACCESS_FN(memaccess_store32, "str r1, [r0]"));

uint32_t mem_copy_checked(uint32_t dst, uint32_t src, uint32_t n)
{
    uint32_t step = 1;
    if (((dst | src | n) & 3u) == 0)
        step = 4;
    else if (((dst | src | n) & 1u) == 0)
        step = 2;

    const uint32_t primask = irq_save();
    const uint32_t nested = s_checking;
    s_checking = 1;
    s_faulted = 0;
    uint32_t done = 0;
    while (done < n) {
        uint32_t v;
        if (step == 4)
            v = memaccess_load32(src + done);
        else if (step == 2)
            v = memaccess_load16(src + done);
        else
            v = memaccess_load8(src + done);
        if (s_faulted)
            break;
        if (step == 4)
            memaccess_store32(dst + done, v);
        else if (step == 2)
            memaccess_store16(dst + done, v);
        else
            memaccess_store8(dst + done, v);
        if (s_faulted)
            break;
        done += step;
    }
    s_faulted = 0;
    s_checking = nested;
    irq_restore(primask);
    return done;
}

int mem_read_value(uint32_t addr, uint32_t width, uint64_t *value)
{
    uint8_t bytes[8] = {0};
    if (width != 1 && width != 2 && width != 4 && width != 8)
        return 0;
    if (mem_copy_checked((uint32_t)bytes, addr, width) != width)
        return 0;
    uint64_t v = 0;
    for (uint32_t i = width; i-- > 0;)
        v = (v << 8) | bytes[i];
    *value = v;
    return 1;
}

int mem_fault_recover(uint32_t *frame)
{
    if (!s_checking)
        return 0;
    /* frame[6] is the stacked PC of the faulting instruction; a Thumb-2 instruction is 32 bits
     * wide when its first halfword starts with 0b11101, 0b11110 or 0b11111. */
    const uint16_t first = *(const uint16_t *)frame[6];
    frame[6] += ((first >> 11) >= 0x1Du) ? 4u : 2u;
    s_faulted = 1;
    SCB_CFSR = SCB_CFSR; /* write-one-to-clear */
    SCB_HFSR = SCB_HFSR;
    return 1;
}
