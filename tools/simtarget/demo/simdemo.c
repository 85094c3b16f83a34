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
__attribute__((section(".simscratch"), used)) uint8_t g_scratch[512];

int main(void)
{
    return (int)g_counter;
}
