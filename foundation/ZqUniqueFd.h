#pragma once

#include <unistd.h>

// Owns a file descriptor (or -1) and closes it once.
class ZqUniqueFd {
public:
    explicit ZqUniqueFd(int fd = -1) : m_fd(fd) {}
    ~ZqUniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ZqUniqueFd(const ZqUniqueFd&) = delete;
    ZqUniqueFd& operator=(const ZqUniqueFd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};
