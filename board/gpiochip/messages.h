// What the GPIO chip library says: one line on standard error for each thing, with the library's
// name before it, and the lists in its lines, cut once at their end with how many were left out.
#pragma once

#include <cstddef>

#define GPIOCHIP_PRINTF(formatAt, firstAt) __attribute__((format(printf, formatAt, firstAt)))

// The longest line the library says; a longer one is cut, never written past its buffer.
constexpr size_t MESSAGE_SIZE = 2048;

void Say(const char *format, ...) GPIOCHIP_PRINTF(1, 2);

// How access to GPIO chips is usually given, for a refusal for lack of permission: for the
// devices named ("/dev/gpiochip0", or "/dev/gpiochip*").
constexpr size_t ACCESS_HINT_SIZE = 512;
const char *AccessHint(const char *devices, char (&hint)[ACCESS_HINT_SIZE]);

// A list for a message: comma-separated items in the order added, up to its size; every item
// after the first that did not fit is left out too, and counted.
constexpr size_t LIST_SIZE = 320;
struct TextList {
    char text[LIST_SIZE];
    size_t length;
    unsigned leftOut;
};

void ListAdd(TextList *list, const char *format, ...) GPIOCHIP_PRINTF(2, 3);
bool ListEmpty(const TextList &list);
// The list as it is said: its items, then "and N more" where some were left out.
const char *ListText(TextList *list);
