/*
 * Holds a set of test globals of many types and the code that moves and describes them. demo_tick
 * derives the time-driven ones from a single millisecond count, with demo_sine supplying the
 * waveform, so each value can be recomputed from g_cnt32. The arrays, g_word and g_scratch are not
 * touched by the tick. demo_var_format works apart from this: it searches a constant table to turn
 * a bare address into a width and kind.
 */
#include "demovars.h"

/* Keep this order: the time-driven variables sit side by side, so a single read covers them. */
uint32_t g_cnt32;
double g_sineF64;
float g_sineF32;
uint8_t g_cnt8;
uint16_t g_cnt16;
uint64_t g_cnt64;
int8_t g_scnt8;
int16_t g_scnt16;
int32_t g_scnt32;
int64_t g_scnt64;
DemoState g_state = STATE_IDLE;
int32_t g_setpoint;
int32_t g_feedback;
DemoMotor g_motor = {
    .mode = 5, .enabled = 1, .fault = 0, .level = 777, .trim = -300,
    .current = 0, .ratedRpm = 3000, .speed = 0, .voltage = 24.5f,
};
DemoMotor *g_pMotor = &g_motor;
DemoWord g_word = {.u32 = 0x3F800000u}; /* 1.0f */
uint8_t g_arrU8[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
int16_t g_arrI16[8] = {-4000, -3000, -2000, -1000, 0, 1000, 2000, 3000};
uint32_t g_arrU32[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
float g_arrF32[4] = {0.5f, -1.25f, 3.0f, 1.0e6f};
double g_arrF64[4] = {3.141592653589793, -2.718281828459045, 1.0e-9, 6.02214076e23};
uint8_t g_scratch[512];

#define PI 3.14159265358979323846

/* A variable or an array of them: where it lies, its size in bytes, the width and kind of one
 * value. */
typedef struct {
    const volatile void *addr;
    uint32_t size;
    uint32_t width;
    uint32_t kind;
} DemoFormat;

/* For a scalar, elem is the variable itself, so size equals width. For an array it is the first
   element: g_arrI16 gets size 16 and width 2. The & cannot be applied to a bit field, so only
   ordinary members of g_motor can be listed. */
#define DEMO_FORMAT(var, elem, kind) {&(var), sizeof(var), sizeof(elem), (kind)}

static const DemoFormat s_formats[] = {
    DEMO_FORMAT(g_cnt8, g_cnt8, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_cnt16, g_cnt16, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_cnt32, g_cnt32, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_cnt64, g_cnt64, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_scnt8, g_scnt8, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_scnt16, g_scnt16, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_scnt32, g_scnt32, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_scnt64, g_scnt64, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_sineF32, g_sineF32, DEMO_KIND_FLOAT),
    DEMO_FORMAT(g_sineF64, g_sineF64, DEMO_KIND_FLOAT),
    /* Its enumerators are all positive: the compiler gives it an unsigned type. */
    DEMO_FORMAT(g_state, g_state, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_setpoint, g_setpoint, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_feedback, g_feedback, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_motor.current, g_motor.current, DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_motor.ratedRpm, g_motor.ratedRpm, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_motor.speed, g_motor.speed, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_motor.voltage, g_motor.voltage, DEMO_KIND_FLOAT),
    DEMO_FORMAT(g_pMotor, g_pMotor, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_word, g_word.u32, DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_arrU8, g_arrU8[0], DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_arrI16, g_arrI16[0], DEMO_KIND_SIGNED),
    DEMO_FORMAT(g_arrU32, g_arrU32[0], DEMO_KIND_UNSIGNED),
    DEMO_FORMAT(g_arrF32, g_arrF32[0], DEMO_KIND_FLOAT),
    DEMO_FORMAT(g_arrF64, g_arrF64[0], DEMO_KIND_FLOAT),
    DEMO_FORMAT(g_scratch, g_scratch[0], DEMO_KIND_UNSIGNED),
};

int demo_var_format(uint32_t addr, uint32_t *width, uint32_t *kind)
{
    for (uint32_t i = 0; i < sizeof(s_formats) / sizeof(s_formats[0]); ++i) {
        const DemoFormat *f = &s_formats[i];
        const uint32_t start = (uint32_t)(uintptr_t)f->addr;
        /* The addr < start test must come first, because the unsigned subtraction after it would
           wrap. With g_arrI16, start + 6 matches as element 3, while start + 5 fails the width
           test and start + 16 lies past the end. */
        if (addr < start || addr - start >= f->size || (addr - start) % f->width != 0)
            continue;
        *width = f->width;
        *kind = f->kind;
        return 1;
    }
    return 0;
}

double demo_sine(uint32_t step)
{
    /* Reduce to [-pi/2, pi/2], where the Taylor series to x^15 is within 1e-11. */
    double x = 2.0 * PI * (double)(step % 1000u) / 1000.0;
    /* The folds keep the sine unchanged. Step 600 gives x = 3.770, which becomes -2.513 here and
       then -0.628 below, and the sine of all three is -0.588. */
    if (x > PI)
        x -= 2.0 * PI;
    if (x > PI / 2.0)
        x = PI - x;
    else if (x < -PI / 2.0)
        x = -PI - x;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 7; ++k) {
        /* Each term comes from the previous one, so no power or factorial is computed: k = 1 turns
           x into -x^3/6, and k = 2 multiplies that by -x^2/20 to give x^5/120. */
        term *= -x2 / (double)((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

void demo_tick(uint32_t t)
{
    /* A table is needed because the enumerators are not consecutive: index 3, reached at t = 3000,
       must give STATE_CALIBRATE, which is 5. */
    static const DemoState states[4] = {STATE_IDLE, STATE_RUN, STATE_FAULT, STATE_CALIBRATE};
    /* The upper word stays 5 for every t, so a 64-bit value read as 32 bits is noticeably wrong. */
    const uint64_t t64 = 0x500000000ull + t;
    g_cnt32 = t;
    g_cnt8 = (uint8_t)t;
    g_cnt16 = (uint16_t)t;
    g_cnt64 = t64;
    /* Negating in unsigned arithmetic avoids signed overflow at the extremes: t = 128 gives -128,
       and t = 129 wraps to 127. */
    g_scnt8 = (int8_t)(0u - (uint8_t)t);
    g_scnt16 = (int16_t)(0u - (uint16_t)t);
    g_scnt32 = (int32_t)(0u - t);
    g_scnt64 = (int64_t)(0ull - t64);
    g_sineF64 = demo_sine(t % 1000u);
    g_sineF32 = (float)g_sineF64;
    g_state = states[(t / 1000u) % 4u];
    g_motor.current = (int16_t)(1000.0 * g_sineF64);
    g_motor.speed = t / 10u;
    /* Unsigned arithmetic makes a large set-point wrap instead of overflowing: 0x7FFFFFFF gives
       -1. */
    g_feedback = (int32_t)(2u * (uint32_t)g_setpoint + 1u);
}
