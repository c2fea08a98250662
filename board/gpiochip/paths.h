// A path made of a folder and a name, in a buffer of PATH_MAX, never cut.
#pragma once

#include <climits>
#include <cstdio>

// folder/name in path; false where it would not fit (then nothing there can be read).
inline bool JoinPath(char (&path)[PATH_MAX], const char *folder, const char *name)
{
    const int length = snprintf(path, sizeof path, "%s/%s", folder, name);
    return length >= 0 && static_cast<size_t>(length) < sizeof path;
}
