#pragma once

#include <map>

// Which button of a bar a hot-key code belongs to.
class TZqHotkeyIndexMapper {
public:
    void Set(int code, int index) { Map[code] = index; }
    // -1 when the code has no button.
    int Lookup(int code) const
    {
        auto it = Map.find(code);
        return it == Map.end() ? -1 : it->second;
    }
    void Clear() { Map.clear(); }
    bool Empty() const { return Map.empty(); }
    // In ascending order of code.
    const std::map<int, int>& Entries() const { return Map; }

private:
    std::map<int, int> Map;
};
