/* The simulated target's variables as a firmware would declare them, linked at the addresses
 * the simulated target serves them from, so that the program reads their names, types and
 * members from this file's debug information like from a real firmware. The program never
 * runs it; only its layout matters (kept equal to CSimFirmware::Symbols, checked by a test). */
#include <stdint.h>

struct status_bits {
    unsigned int running : 1;
    unsigned int blink : 1;
    unsigned int : 2;
    unsigned int level : 4;
};

/* Enumerations of each width: packed ones are as narrow as their values allow. */
enum __attribute__((packed)) valve_state { VALVE_CLOSED, VALVE_OPEN, VALVE_STUCK = 200 };
enum __attribute__((packed)) pump_stage { PUMP_IDLE, PUMP_PRIME = 300, PUMP_FLOW = 65535 };
enum fault_code { FAULT_NONE, FAULT_HIGH = 0x80000000u, FAULT_ALL = 0xFFFFFFFFu };
enum __attribute__((packed)) trim_step { TRIM_DOWN = -1, TRIM_NONE, TRIM_UP };
enum drive_mode { MODE_OFF, MODE_RUN, MODE_BRAKE, MODE_FAULT = 7 };

struct drive_bits {
    unsigned int enabled : 1;
    enum drive_mode mode : 3;
    unsigned int level : 4;
};

struct motor_state {
    int16_t speed;
    uint16_t current;
    float temperature;
    int32_t position;
    uint8_t mode;
};

#define SIM_VAR __attribute__((section(".simvars"), used))

SIM_VAR uint32_t g_counter;
SIM_VAR float g_sine;
SIM_VAR float g_gain = 1.0f;
SIM_VAR struct status_bits g_status;
SIM_VAR struct motor_state g_motor;
SIM_VAR int32_t g_setpoint = 1000;
SIM_VAR float g_f32;
SIM_VAR double g_f64;
SIM_VAR uint64_t g_cnt64;
SIM_VAR _Bool g_flag;
SIM_VAR enum valve_state g_valve;
SIM_VAR enum pump_stage g_pump;
SIM_VAR enum fault_code g_fault;
SIM_VAR enum trim_step g_trim;
SIM_VAR struct drive_bits g_drive;
SIM_VAR int64_t g_s64;
SIM_VAR uint64_t g_u64;
__attribute__((section(".simscratch"), used)) uint8_t g_scratch[512];

int main(void)
{
    return (int)g_counter;
}
