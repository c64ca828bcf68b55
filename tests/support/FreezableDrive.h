#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>
#include <utility>

namespace orvanta::test {

// An ext4 image on a loop device, as a recordings drive that can be made to
// stop answering (frozen, as a hung stick or network mount looks to the
// program). Always thawed and unmounted at the end. Needs root.
class FreezableDrive {
public:
    // Why the drive cannot be made here; empty when it can.
    static QString Missing()
    {
        if (::geteuid() != 0)
            return QStringLiteral("not root");
        for (const char* tool : {"mkfs.ext4", "mount", "umount", "fsfreeze"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QLatin1String(tool), {"/sbin", "/usr/sbin"}).isEmpty())
                return QStringLiteral("no ") + QLatin1String(tool);
        if (!QFile::exists(QStringLiteral("/dev/loop-control")))
            return QStringLiteral("no loop devices");
        return {};
    }
    // The image is sparse: only what is written takes space.
    bool Make(const QString& folder, int megabytes = 64)
    {
        const QString image = folder + QStringLiteral("/drive.img");
        mount = folder + QStringLiteral("/drive");
        QFile file(image);
        if (!QDir().mkpath(mount) || !file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20))
            return false;
        file.close();
        mounted = run("mkfs.ext4", {"-q", "-F", image}) && run("mount", {"-o", "loop", image, mount});
        return mounted;
    }
    bool Freeze() { return frozen = run("fsfreeze", {"-f", mount}); }
    void Thaw()
    {
        if (std::exchange(frozen, false))
            run("fsfreeze", {"-u", mount});
    }
    ~FreezableDrive()
    {
        Thaw();
        if (mounted)
            run("umount", {"-l", mount});
    }
    FreezableDrive() = default;
    FreezableDrive(const FreezableDrive&) = delete;
    FreezableDrive& operator=(const FreezableDrive&) = delete;
    QString mount;

private:
    static bool run(const char* tool, const QStringList& arguments)
    {
        return QProcess::execute(QLatin1String(tool), arguments) == 0;
    }
    bool mounted = false;
    bool frozen = false;
};

} // namespace orvanta::test
