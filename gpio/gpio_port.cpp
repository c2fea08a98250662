// The five port operations: argument checks, then one or two board-library calls on unit 0.
#include "gpio/board_library.h"
#include "gpio/gpio_connection.h"
#include "gpio/velmor_gpio.h"

// Windows-1252 en dash; split from the next literal so a hex digit never joins the escape.
#define EN_DASH "\x96"

// Arguments are checked before the board is touched, so a refused call changes neither the port
// nor the caller's variable. Refusals and failed library calls are recorded through
// Velmor1185VIRGPIOSetError, whose code becomes the result. Both inputs and the single-bit output
// read through ReadPort. The operations use the handle that start-up left in g_boardHandle, so the
// connection has to be opened first.
static const char MSG_BAD_DIRECTION[] = "Invalid Direction Register Specified (Valid: 0x00" EN_DASH "0xFF)";
static const char MSG_BAD_BIT[] = "Invalid Bit. Valid Range: 0" EN_DASH "7";
static const char MSG_BAD_BYTE[] = "Invalid Value. Valid 0" EN_DASH "255";
static const char MSG_BAD_BIT_VALUE[] = "Invalid Value. Valid 0" EN_DASH "1";
static const char MSG_NULL_POINTER[] = "NULL pointer passed";
static const char MSG_DIRECTION_FAILED[] = "Failed to Set GPIO Direction";
static const char MSG_READ_STATE_FAILED[] = "Could not read GPIO state via CGOS";
static const char MSG_READ_FAILED[] = "Could not read GPIO via CGOS";
static const char MSG_WRITE_FAILED[] = "Could not write GPIO via CGOS";

// The longest text takes 56 bytes with its terminator; a longer new message needs this check moved
// to it.
static_assert(sizeof MSG_BAD_DIRECTION <= GPIO_MESSAGE_SIZE, "message slot too small");

GpioStatus Velmor1185VIRGPIOConfig(uint32_t direction)
{
    // Eight pins, one bit each: 0x0F makes pins 0 to 3 inputs and 4 to 7 outputs, while 0x100 is
    // refused.
    if (direction > GPIO_MAX_PORT_VALUE)
        return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_BAD_DIRECTION);
    if (g_cgos.CgosIOSetDirection(g_boardHandle, GPIO_UNIT, direction) == 0)
        return Velmor1185VIRGPIOSetError(GPIO_HARDWARE_FAILURE, MSG_DIRECTION_FAILED);
    return GPIO_SUCCESS;
}

// Reads the whole port; the destination is written only when the read succeeds.
static bool ReadPort(uint32_t *value)
{
    // A local takes the library's result, so whatever a failed call leaves there stays away from
    // the caller.
    uint32_t port = 0;
    if (g_cgos.CgosIORead(g_boardHandle, GPIO_UNIT, &port) == 0) return false;
    *value = port;
    return true;
}

GpioStatus Velmor1185VIRGPIOInputByte(uint32_t *out)
{
    if (out == nullptr) return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_NULL_POINTER);
    if (!ReadPort(out)) return Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, MSG_READ_STATE_FAILED);
    return GPIO_SUCCESS;
}

// Shifts the wanted bit down to position 0 and masks off the rest: port 0xA4 with bit 5 gives 5 &
// 1 = 1.
GpioStatus Velmor1185VIRGPIOInputBit(uint32_t bit, uint32_t *out)
{
    if (bit > GPIO_MAX_BIT) return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_BAD_BIT);
    if (out == nullptr) return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_NULL_POINTER);
    uint32_t port = 0;
    if (!ReadPort(&port)) return Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, MSG_READ_STATE_FAILED);
    *out = (port >> bit) & 1u;
    return GPIO_SUCCESS;
}

GpioStatus Velmor1185VIRGPIOOutputByte(uint32_t value)
{
    if (value > GPIO_MAX_PORT_VALUE) return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_BAD_BYTE);
    if (g_cgos.CgosIOWrite(g_boardHandle, GPIO_UNIT, value) == 0)
        return Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, MSG_WRITE_FAILED);
    return GPIO_SUCCESS;
}

// The library writes whole ports only, so one bit is changed by reading the port, altering the bit
// and writing all of it back. Nothing else may write the port in between, or its change is lost.
GpioStatus Velmor1185VIRGPIOOutputBit(uint32_t bit, uint32_t value)
{
    if (bit > GPIO_MAX_BIT) return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_BAD_BIT);
    if (value > GPIO_MAX_BIT_VALUE)
        return Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, MSG_BAD_BIT_VALUE);
    uint32_t port = 0;
    if (!ReadPort(&port)) return Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, MSG_READ_FAILED);
    uint32_t mask = 1u << bit;
    // With port 0xA4 and bit 2 the mask is 0x04: value 0 gives 0xA0, value 1 leaves 0xA4.
    port = value != 0 ? port | mask : port & ~mask;
    if (g_cgos.CgosIOWrite(g_boardHandle, GPIO_UNIT, port) == 0)
        return Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, MSG_WRITE_FAILED);
    return GPIO_SUCCESS;
}
