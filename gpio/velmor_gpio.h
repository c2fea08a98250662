// GPIO access layer of the Velmor 1185VIR board: status codes, error record and port operations.
#pragma once

#include <cstdint>

typedef uint8_t GpioStatus;

enum : GpioStatus {
    GPIO_SUCCESS = 0,
    GPIO_HARDWARE_FAILURE = 1,
    GPIO_SOFTWARE_FAILURE = 2,
    GPIO_INVALID_PARAMETER = 3,
};

// Room for the longest kind name, "NO ERROR Reported", and its terminator.
constexpr unsigned GPIO_KIND_NAME_SIZE = 18;
// Room for the longest message, the 55-character direction range message, and its terminator.
constexpr unsigned GPIO_MESSAGE_SIZE = 64;

constexpr uint32_t GPIO_MAX_PORT_VALUE = 0xFF;
constexpr uint32_t GPIO_MAX_BIT = 7;
constexpr uint32_t GPIO_MAX_BIT_VALUE = 1;
constexpr uint32_t GPIO_UNIT = 0;

struct GpioErrorInfo {
    uint8_t code;
    char kindName[GPIO_KIND_NAME_SIZE];
    const char *message;  // the layer's last-error buffer itself, valid for the whole run
};

// Error record.
GpioStatus Velmor1185VIRGPIOSetError(GpioStatus code, const char *text);
GpioStatus Velmor1185VIRGPIOGetLastError(GpioErrorInfo *info);
const char *Velmor1185VIRGPIOErrorString(GpioErrorInfo *info);

// Board connection.
GpioStatus Velmor1185VIRGPIOInit();
GpioStatus Velmor1185VIRGPIOClose();

// Port operations on GPIO unit 0. Direction bits: 1 input, 0 output.
GpioStatus Velmor1185VIRGPIOConfig(uint32_t direction);
GpioStatus Velmor1185VIRGPIOInputByte(uint32_t *out);
GpioStatus Velmor1185VIRGPIOInputBit(uint32_t bit, uint32_t *out);
GpioStatus Velmor1185VIRGPIOOutputByte(uint32_t value);
GpioStatus Velmor1185VIRGPIOOutputBit(uint32_t bit, uint32_t value);
