// The GPIO chip library's one path to standard error, and the lists its lines hold.
#include "board/gpiochip/messages.h"

#include <cstdarg>
#include <cstdio>

static const char SPEAKER[] = "libCgos.so (GPIO chip): ";
static const char SEPARATOR[] = ", ";
// Room kept at the end of a list for the count of what was left out.
static const char LEFT_OUT_FORM[] = " and %u more";
static const char NONE_FIT_FORM[] = "%u too long to show";
static constexpr size_t LEFT_OUT_ROOM = sizeof " and 4294967295 more";
static_assert(LEFT_OUT_ROOM < LIST_SIZE / 2, "a list holds more than its count");

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, its arguments checked by the compiler
void Say(const char *format, ...)
{
    char line[MESSAGE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the analyzer misses va_start
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // One write for the line: a line of another process's between its parts would garble both.
    fprintf(stderr, "%s%s\n", SPEAKER, line);
}

// The devices' path is cut to this length, so that the advice after it never is.
static constexpr int DEVICES_SHOWN = 256;

const char *AccessHint(const char *devices, char (&hint)[ACCESS_HINT_SIZE])
{
    // Where the devices' group is root (Debian's udev gives GPIO chips none), joining it is no
    // answer: the manual page shows a rule that gives them one.
    snprintf(hint, sizeof hint,
             "access is usually given by the device's group (ls -l %.*s shows it: adduser $USER GROUP and "
             "log in again, as with Raspberry Pi OS's gpio; where it is root, as on Debian, a udev rule can "
             "give one: man velmor-gpio-demo)",
             DEVICES_SHOWN, devices);
    return hint;
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, its arguments checked by the compiler
void ListAdd(TextList *list, const char *format, ...)
{
    if (list->leftOut > 0) {
        ++list->leftOut;
        return;
    }
    char item[LIST_SIZE];
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the analyzer misses va_start
    const int length = vsnprintf(item, sizeof item, format, arguments);
    va_end(arguments);
    const size_t separator = list->length > 0 ? sizeof SEPARATOR - 1 : 0;
    if (length < 0 || list->length + separator + static_cast<size_t>(length) + LEFT_OUT_ROOM > LIST_SIZE) {
        list->leftOut = 1;
        return;
    }
    snprintf(list->text + list->length, LIST_SIZE - list->length, "%s%s", separator > 0 ? SEPARATOR : "",
             item);
    list->length += separator + static_cast<size_t>(length);
}

bool ListEmpty(const TextList &list) { return list.length == 0 && list.leftOut == 0; }

const char *ListText(TextList *list)
{
    // Written past the items each time, so that asking twice says it once.
    if (list->leftOut > 0)
        snprintf(list->text + list->length, LIST_SIZE - list->length,
                 list->length > 0 ? LEFT_OUT_FORM : NONE_FIT_FORM, list->leftOut);
    return list->text;
}
