// The program's reading of a number from an answer, for the checks that compare an answer on the
// screen with the value written: white space, a sign, digits saturating at the int32 limits.
#pragma once

#include <cstdint>
#include <string>

inline bool LeadingNumber(const std::string &text, int32_t *number)
{
    constexpr int64_t INT32_MAX_MAGNITUDE = 2147483647;
    constexpr int64_t INT32_MIN_MAGNITUDE = 2147483648;
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    int64_t magnitude = 0;
    const size_t digits = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int64_t limit = negative ? INT32_MIN_MAGNITUDE : INT32_MAX_MAGNITUDE;
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    if (at == digits) return false;
    *number = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}
