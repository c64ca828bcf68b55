/*
 * Lets a test change environment variables for its own duration and build fixed UTC times.
 * ScopedEnv notes a variable's value before first touching it and writes the noted values back in
 * its destructor. Because the environment belongs to the whole process, no other thread should be
 * using it meanwhile.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace orvanta::test {

// Sets or removes environment variables for one test and restores them after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        tzset();
    }
    void set(const std::string& name, const std::string& value)
    {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
        // Makes a new TZ take effect for later local time conversions.
        tzset();
    }
    void unset(const std::string& name)
    {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name)
    {
        // Only the first value is kept, so several changes to one name still end at the value from
        // before.
        if (m_saved.count(name))
            return;
        const char* v = std::getenv(name.c_str());
        // An absent variable is noted as nullopt, which keeps it distinct from one set to empty
        // text.
        m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Seconds since 1970 of a UTC calendar time.
inline std::time_t utcTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    // tm counts years from 1900 and months from 0, so March 2015 becomes 115 and 2. timegm ignores
    // TZ.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

} // namespace orvanta::test
