/* Vector table, reset and fault handling, and the few run-time helpers the compiler may call
 * (there is no C library). */
#include <stddef.h>
#include <stdint.h>

#include "board.h"
#include "memaccess.h"

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

int main(void);
void SysTick_Handler(void);
void UART0_RX_Handler(void);

/* Where an unexpected fault left the core, for a debugger: stacked PC and fault status. */
volatile uint32_t g_fwFaultPc;
volatile uint32_t g_fwFaultStatus;

void *memcpy(void *dst, const void *src, size_t n)
{
    uint8_t *d = dst;
    const uint8_t *s = src;
    while (n--)
        *d++ = *s++;
    return dst;
}

void *memmove(void *dst, const void *src, size_t n)
{
    uint8_t *d = dst;
    const uint8_t *s = src;
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        while (n--)
            d[n] = s[n];
    }
    return dst;
}

void *memset(void *dst, int c, size_t n)
{
    uint8_t *d = dst;
    while (n--)
        *d++ = (uint8_t)c;
    return dst;
}

__attribute__((noreturn)) void Reset_Handler(void)
{
    uint32_t *src = &_sidata;
    for (uint32_t *dst = &_sdata; dst < &_edata;)
        *dst++ = *src++;
    for (uint32_t *dst = &_sbss; dst < &_ebss;)
        *dst++ = 0;
    main();
    for (;;) {
    }
}

/* Called by the fault entry with the stacked exception frame. */
void fault_dispatch(uint32_t *frame)
{
    if (mem_fault_recover(frame))
        return;
    g_fwFaultPc = frame[6];
    g_fwFaultStatus = SCB_CFSR;
    for (;;) {
    }
}

/* Shared entry of the fault handlers: hand the active stack's frame to fault_dispatch, which
 * returns through the exception return value still in lr. */
__attribute__((naked)) void Fault_Handler(void)
{
    __asm volatile("tst lr, #4\n"
                   "ite eq\n"
                   "mrseq r0, msp\n"
                   "mrsne r0, psp\n"
                   "b fault_dispatch\n");
}

static void Default_Handler(void)
{
    for (;;) {
    }
}

typedef void (*Vector)(void);

__attribute__((section(".vectors"), used)) static const Vector s_vectors[17] = {
    (Vector)&_estack, /* initial stack pointer */
    Reset_Handler,
    Default_Handler, /* NMI */
    Fault_Handler,   /* HardFault */
    Fault_Handler,   /* MemManage */
    Fault_Handler,   /* BusFault */
    Fault_Handler,   /* UsageFault */
    0, 0, 0, 0,
    Default_Handler, /* SVCall */
    Default_Handler, /* DebugMonitor */
    0,
    Default_Handler, /* PendSV */
    SysTick_Handler,
    UART0_RX_Handler, /* IRQ 0 */
};
