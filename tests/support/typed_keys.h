// Bytes typed as pause-separated groups, through the key reader as the editor's read feeds it: a
// byte that broke off a key is fed again, and a group that leaves an Esc or a sequence begun is
// followed by the timeout. Every key goes to the caller, KEY_NOTHING and KEY_MORE_NEEDED too.
#pragma once

#include "platform/linux/terminal/core/key_reader.h"

#include <string>
#include <vector>

template <typename OnKey>
void TypeGroups(const std::vector<std::string> &groups, const TerminalKeys &terminal, OnKey onKey)
{
    KeyReaderReset();
    KeyReaderUseTerminalKeys(terminal);
    for (const std::string &group : groups) {
        EditorKey last = KEY_NOTHING;
        for (const char c : group) {
            unsigned char byte = static_cast<unsigned char>(c);
            LineCharacter character = {};
            onKey(last = KeyReaderFeed(byte, &character), character);
            while (KeyReaderTakeByteToFeedAgain(&byte))
                onKey(last = KeyReaderFeed(byte, &character), character);
        }
        if (last == KEY_MORE_NEEDED && KeyReaderTimesOut()) onKey(KeyReaderTimeout(), LineCharacter{});
    }
}
