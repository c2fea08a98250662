// Opening and closing the board connection, and the I/O event held while it is open.
#include "gpio/board_library.h"
#include "gpio/gpio_connection.h"
#include "gpio/velmor_gpio.h"
#include "platform/console_output.h"
#include "platform/library_loader.h"
#include "platform/win_kernel.h"

uint32_t g_boardHandle = 0;
static HANDLE g_ioEvent = nullptr;

static constexpr uint32_t DEFAULT_BOARD = 0;

static GpioStatus FailStartup(GpioStatus code, const char *text)
{
    CloseHandle(g_ioEvent);
    g_ioEvent = nullptr;
    return Velmor1185VIRGPIOSetError(code, text);
}

GpioStatus Velmor1185VIRGPIOInit()
{
    // Made at start and closed at shutdown, never waited on: kept on purpose, since its failure is
    // a step of the dialogue ("error creating I/O event") that users can meet before the library
    // is bound. Nothing should wait on it, nor should it be dropped.
    g_ioEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_ioEvent == nullptr) {
        ConsoleFormat(CONSOLE_OUT, "error creating I/O event - %u\n", static_cast<unsigned>(GetLastError()));
        return Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, "Could not create I/O event");
    }
    char reason[BOARD_LIBRARY_REASON_SIZE];
    if (!BindBoardLibrary(reason, sizeof reason)) {
        ConsoleReportSystemFailure(LibraryTried(), reason);
        return FailStartup(GPIO_SOFTWARE_FAILURE, "Could not load CGOS library");
    }
    if (g_cgos.CgosLibInitialize() == 0)
        return FailStartup(GPIO_SOFTWARE_FAILURE, "Could not initialize CGOS library");
    if (g_cgos.CgosLibIsAvailable() == 0)
        return FailStartup(GPIO_HARDWARE_FAILURE, "CGOS board access not available");
    g_boardHandle = g_cgos.CgosBoardOpen(DEFAULT_BOARD, DEFAULT_BOARD, DEFAULT_BOARD, DEFAULT_BOARD);
    if (g_boardHandle == 0) return FailStartup(GPIO_HARDWARE_FAILURE, "Could not open board via CGOS");
    return GPIO_SUCCESS;
}

GpioStatus Velmor1185VIRGPIOClose()
{
    if (g_boardHandle != 0) {
        g_cgos.CgosBoardClose(g_boardHandle);
        g_boardHandle = 0;
    }
    g_cgos.CgosLibUninitialize();
    if (g_ioEvent != nullptr) {
        CloseHandle(g_ioEvent);
        g_ioEvent = nullptr;
    }
    return GPIO_SUCCESS;
}
