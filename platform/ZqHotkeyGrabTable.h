#pragma once

#include <map>
#include <utility>
#include <vector>

// Who holds which system key grab. The X server knows one grab per key and
// client, so two hot-key managers of one process that both want a key share
// it: the grab is made for the first holder and dropped with the last, and a
// press goes to the earliest holder still present.
class ZqHotkeyGrabTable {
public:
    using Key = std::pair<unsigned, unsigned>; // key code, modifiers

    // True when owner is the key's first holder (the caller grabs it then).
    bool acquire(Key key, const void* owner);
    // True when owner was the key's last holder (the caller ungrabs it then).
    bool release(Key key, const void* owner);
    // The holder that receives presses of the key, null when nobody holds it.
    const void* receiver(Key key) const;
    int holders(Key key) const;

    // The table shared by every manager of the process.
    static ZqHotkeyGrabTable& shared();

private:
    std::map<Key, std::vector<const void*>> m_holders;
};
