#pragma once

#include "app/settings/TrsStorage.h"

#include <string>

namespace orvanta::test {

// Version k of a settings file for the kill-during-save test: its size grows
// with k (wrapping round every 64 versions), and every byte depends on k, so
// any mix of two versions, or a cut-off one, is told apart from a whole one.
inline TrsStorage SettingsVersion(int k)
{
    TrsStorage store;
    store.WriteInteger("Main", "Version", k);
    const int lines = 1 + (k % 64) * 40;
    for (int i = 0; i < lines; ++i)
        store.WriteString("Body", "Line" + std::to_string(i),
                          std::to_string(k) + ":" +
                              std::string(60 + (k + i) % 40, static_cast<char>('a' + k % 26)));
    store.WriteInteger("Tail", "Version", k);
    return store;
}

} // namespace orvanta::test
