// The items of a setting, compared with a line's name that its ',' or ':' cut apart.
#include "board/gpiochip/cut_names.h"

#include <cstring>

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// [text, end) without the blanks around it is the name.
static bool IsName(const char *text, const char *end, const char *name, size_t nameLength)
{
    while (text < end && IsBlank(*text)) ++text;
    while (end > text && IsBlank(end[-1])) --end;
    return static_cast<size_t>(end - text) == nameLength && memcmp(text, name, nameLength) == 0;
}

// Where the item of that index begins; null where there is none.
static const char *ItemAt(const char *items, size_t index)
{
    const char *item = items;
    for (size_t i = 0; i < index; ++i) {
        item = strchr(item, ',');
        if (item == nullptr) return nullptr;
        ++item;
    }
    return item;
}

size_t ItemIndex(const char *items, const char *text)
{
    const size_t length = strlen(text);
    const char *item = items;
    for (size_t index = 0;; ++index) {
        const char *comma = strchr(item, ',');
        const char *end = comma != nullptr ? comma : item + strlen(item);
        if (IsName(item, end, text, length)) return index;
        if (comma == nullptr) return NO_ITEM;
        item = comma + 1;
    }
}

// The length of [text, end) without the blanks around it.
static size_t TrimmedLength(const char *text, const char *end)
{
    while (text < end && IsBlank(*text)) ++text;
    while (end > text && IsBlank(end[-1])) --end;
    return static_cast<size_t>(end - text);
}

bool NameCutIntoItems(const char *items, size_t failing, const char *name)
{
    const char *failingItem = failing != NO_ITEM ? ItemAt(items, failing) : nullptr;
    if (failingItem == nullptr) return false;
    const size_t nameLength = strlen(name);
    const char *itemsEnd = items + strlen(items);
    const char *failingEnd = strchr(failingItem, ',');
    if (failingEnd == nullptr) failingEnd = itemsEnd;
    // Runs that hold the failing item: a run longer than the name, and every run around it, is not it.
    for (const char *start = failingItem;;) {
        if (TrimmedLength(start, failingEnd) > nameLength) return false;
        for (const char *end = failingEnd;;) {
            if (IsName(start, end, name, nameLength)) return true;
            if (*end == '\0' || TrimmedLength(start, end) > nameLength) break;
            const char *next = strchr(end + 1, ',');
            end = next != nullptr ? next : itemsEnd;
        }
        if (start == items) return false;
        const char *before = start - 1;  // the ',' that ends the item before
        while (before > items && before[-1] != ',') --before;
        start = before;
    }
}
