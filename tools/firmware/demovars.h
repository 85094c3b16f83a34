/* Globals that exercise the viewer's display types, updated once a millisecond.
 *
 * With t the number of milliseconds since start (t = g_cnt32, wrapping at 2^32):
 *   g_cnt8 = t mod 2^8, g_cnt16 = t mod 2^16, g_cnt32 = t, g_cnt64 = 0x500000000 + t;
 *   g_scnt8, g_scnt16, g_scnt32 and g_scnt64 are the negated counters in their signed type
 *   (g_scnt64 = -(0x500000000 + t));
 *   g_sineF64 = sin(2 * pi * (t mod 1000) / 1000), within 1e-9 (a polynomial, no libm);
 *   g_sineF32 = (float)g_sineF64;
 *   g_state = STATE_IDLE, STATE_RUN, STATE_FAULT, STATE_CALIBRATE for (t / 1000) mod 4 = 0..3;
 *   g_motor.current = (int16_t)(1000 * g_sineF64), truncated; g_motor.speed = t / 10;
 *   g_feedback = 2 * g_setpoint + 1 (the host writes g_setpoint).
 * Before the first tick (the first millisecond) every one of them is 0.
 * All of them change in the same tick, and the host's memory reads are atomic with respect
 * to the tick, so one read that covers g_cnt32 and another variable lets a test predict the
 * other from the counter. */
#ifndef FW_DEMOVARS_H
#define FW_DEMOVARS_H

#include <stdint.h>

typedef enum {
    STATE_IDLE = 0,
    STATE_RUN = 1,
    STATE_FAULT = 2,
    STATE_CALIBRATE = 5,
} DemoState;

typedef struct {
    uint32_t mode : 3;    /* bits 0..2, initially 5 */
    uint32_t enabled : 1; /* bit 3, initially 1 */
    uint32_t fault : 1;   /* bit 4, initially 0 */
    uint32_t level : 11;  /* bits 5..15, initially 777 */
    int32_t trim : 16;    /* bits 16..31, initially -300 */
    int16_t current;
    uint16_t ratedRpm;    /* initially 3000 */
    uint32_t speed;
    float voltage;        /* initially 24.5 */
} DemoMotor;

typedef union {
    uint32_t u32;
    float f32;
    uint16_t u16[2];
    uint8_t u8[4];
} DemoWord;

extern uint8_t g_cnt8;
extern uint16_t g_cnt16;
extern uint32_t g_cnt32;
extern uint64_t g_cnt64;
extern int8_t g_scnt8;
extern int16_t g_scnt16;
extern int32_t g_scnt32;
extern int64_t g_scnt64;
extern float g_sineF32;
extern double g_sineF64;
extern DemoState g_state;
extern DemoMotor g_motor;
extern DemoMotor *g_pMotor;
extern DemoWord g_word;
extern int32_t g_setpoint;
extern int32_t g_feedback;
extern uint8_t g_arrU8[16];
extern int16_t g_arrI16[8];
extern uint32_t g_arrU32[8];
extern float g_arrF32[4];
extern double g_arrF64[4];
extern uint8_t g_scratch[512];

/* How the firmware holds the value at addr: the start of one of the scalars above, of a
 * member of g_motor other than a bit field, of an array element, or g_word as its 32-bit word.
 * Gives its width in bytes (1, 2, 4 or 8) and kind, and returns 1; returns 0 for any other
 * address. For code that is told only an address, as the recorder's condition is. */
#define DEMO_KIND_UNSIGNED 0u
#define DEMO_KIND_SIGNED 1u
#define DEMO_KIND_FLOAT 2u
int demo_var_format(uint32_t addr, uint32_t *width, uint32_t *kind);

/* sin(2 * pi * step / 1000) for step 0..999. */
double demo_sine(uint32_t step);

/* Advances every variable to millisecond t. Runs in the tick interrupt. */
void demo_tick(uint32_t t);

#endif
