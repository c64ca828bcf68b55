/*
 * Keeps, for each key and modifier pair, the list of its holders in order of arrival. The results
 * of acquire() and release() tell the caller when to make or drop the server grab. There is no
 * locking, so callers must stay on one thread.
 */
#include "platform/ZqHotkeyGrabTable.h"

#include <algorithm>

bool ZqHotkeyGrabTable::acquire(Key key, const void* owner)
{
    std::vector<const void*>& list = m_holders[key];
    list.push_back(owner);
    return list.size() == 1;
}

bool ZqHotkeyGrabTable::release(Key key, const void* owner)
{
    auto it = m_holders.find(key);
    if (it == m_holders.end())
        return false;
    std::vector<const void*>& list = it->second;
    auto found = std::find(list.begin(), list.end(), owner);
    if (found == list.end())
        return false;
    // Removes one entry only: an owner that acquired twice must release twice.
    list.erase(found);
    if (!list.empty())
        return false;
    m_holders.erase(it);
    return true;
}

const void* ZqHotkeyGrabTable::receiver(Key key) const
{
    auto it = m_holders.find(key);
    return it == m_holders.end() || it->second.empty() ? nullptr : it->second.front();
}

int ZqHotkeyGrabTable::holders(Key key) const
{
    auto it = m_holders.find(key);
    return it == m_holders.end() ? 0 : int(it->second.size());
}

ZqHotkeyGrabTable& ZqHotkeyGrabTable::shared()
{
    static ZqHotkeyGrabTable table;
    return table;
}
