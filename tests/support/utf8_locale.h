// The calling thread reads characters in C.UTF-8 while one of these stands, as the line editor
// reads a UTF-8 terminal's.
#pragma once

#include <clocale>

class Utf8Locale {
public:
    Utf8Locale()
        : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))),
          previous_(uselocale(locale_))
    {
    }
    ~Utf8Locale()
    {
        uselocale(previous_);
        freelocale(locale_);
    }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    locale_t locale_;
    locale_t previous_;
};
