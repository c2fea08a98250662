// Bytes typed as pause-separated groups, through the key reader as the editor's read feeds it: a
// byte that broke off a key is fed again, and a group that leaves an Esc or a sequence begun is
// followed by the timeout, unless the group after it is SHORT_PAUSE: then the next group's bytes
// come apart from the ones before, within the timeout. Every key goes to the caller, KEY_NOTHING
// and KEY_MORE_NEEDED too.
#pragma once

#include "platform/linux/terminal/core/key_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline const std::string SHORT_PAUSE = "<a pause shorter than the key timeout>";

// The time the typing goes by: a pause moves it on, and no test sleeps.
inline int64_t g_typedKeysMs = 0;
inline int64_t TypedKeysClock() { return g_typedKeysMs; }

template <typename OnKey>
void TypeGroups(const std::vector<std::string> &groups, const TerminalKeys &terminal, OnKey onKey)
{
    static KeyReader reader;
    KeyReaderInit(&reader);
    KeyReaderUseTerminalKeys(&reader, terminal);
    KeyReaderUseClock(&reader, TypedKeysClock);
    for (size_t at = 0; at < groups.size(); ++at) {
        const std::string &group = groups[at];
        if (group == SHORT_PAUSE) continue;
        EditorKey last = KEY_NOTHING;
        if (at > 0 && groups[at - 1] == SHORT_PAUSE) {
            g_typedKeysMs += KEY_TIMEOUT_MS / 2;
            KeyReaderCameApart(&reader);
        }
        for (const char c : group) {
            unsigned char byte = static_cast<unsigned char>(c);
            LineCharacter character = {};
            onKey(last = KeyReaderFeed(&reader, byte, &character), character);
            while (KeyReaderTakeByteToFeedAgain(&reader, &byte))
                onKey(last = KeyReaderFeed(&reader, byte, &character), character);
        }
        const bool pausedShort = at + 1 < groups.size() && groups[at + 1] == SHORT_PAUSE;
        if (last == KEY_MORE_NEEDED && KeyReaderTimesOut(reader) && !pausedShort) {
            // The pause after the group: once the clock has moved past the timeout, the key begun
            // stands alone.
            if (KeyReaderWaitMs(reader) == 0) ADD_FAILURE() << "timed out before the pause";
            g_typedKeysMs += KEY_TIMEOUT_MS;
            if (KeyReaderWaitMs(reader) != 0) ADD_FAILURE() << "no timeout after the pause";
            onKey(KeyReaderTimeout(&reader), LineCharacter{});
        }
    }
}
