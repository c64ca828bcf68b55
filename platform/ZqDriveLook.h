#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Looks at drives on threads of their own, for the window's thread: a drive
// that stops answering holds a worker, never the window.
//
// A look (any calls on the drive) runs on a worker (ZqRunOnDrive). When it ends within the
// bound, its outcome (then) runs at once, in Look(); otherwise Look() returns
// false, the caller says so and goes on, and then runs on the owner's thread
// once the drive answers again. A drive with a look still unanswered is not
// waited for again: the next look at it is queued behind that one, and a
// newer look of the same purpose takes the place of a queued one (only the
// newest click or save matters once the drive is back).
class ZqDriveLook {
public:
    // What a look says about a path.
    struct Path {
        bool exists = false;
        bool regularFile = false;
        long long size = -1;
    };

    explicit ZqDriveLook(QObject* owner, int boundMs = 400);
    ~ZqDriveLook();
    ZqDriveLook(const ZqDriveLook&) = delete;
    ZqDriveLook& operator=(const ZqDriveLook&) = delete;

    // Runs look on a worker and then on the owner's thread; true when then
    // has already run. A later look of the same purpose makes a then of this
    // one that has not run yet never run.
    // A boundMs of its own (not negative) replaces BoundMs() for this look.
    bool Look(const std::string& path, const std::string& purpose, std::function<void()> look,
              std::function<void()> then, int boundMs = -1);
    // The same, for what stat says of path.
    bool LookAt(const std::string& path, const std::string& purpose, std::function<void(const Path&)> then);
    // Whether a call on path's drive has outlived its wait (ZqDriveHung).
    bool Hung(const std::string& path) const;
    static Path Stat(const std::string& path);

    int BoundMs() const { return m_boundMs; }
    void SetBoundMs(int ms) { m_boundMs = ms; }

private:
    struct Shared;
    struct Job;

    int m_boundMs;
    std::shared_ptr<Shared> m_shared;
};
