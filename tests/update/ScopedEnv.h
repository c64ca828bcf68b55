#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace orvanta::test {

// Sets an environment variable for the life of the object, then puts the old
// value back, so a fixture's temporary folders do not outlive it in TMPDIR and
// the like when several tests run in one process.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace orvanta::test
