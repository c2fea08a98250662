// A line whose name holds a ',' or a ':' cannot be named in VELMOR_GPIO_LINES, which those
// characters cut: whether a setting holds such a name cut into its items, at the item that named
// no line, so that the name is blamed only where the setting wrote it.
#pragma once

#include <cstddef>

constexpr size_t NO_ITEM = static_cast<size_t>(-1);

// The index of the first comma-separated item of items that is text, blanks around it aside;
// NO_ITEM where none is.
size_t ItemIndex(const char *items, const char *text);

// Whether some run of consecutive items of items, one of them the item at index failing, is the
// name, joined by its ','s (the run's outer blanks aside). items is the setting after the chip's
// ':', so that a name with a ':' that cut the chip's text stands there whole.
bool NameCutIntoItems(const char *items, size_t failing, const char *name);
