#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The copy of the program that runs on a settings folder. It holds a lock on
// a file there that names its single-copy socket, so that a later start on
// the same settings finds it whichever socket its own environment would
// choose (a start over ssh or from cron, without XDG_RUNTIME_DIR). The
// folder is also locked in the user's own lock folders, under a name taken
// from its identity: that is where a copy started while the folder could not
// hold its file (mounted read-only, say) is found, also after the folder has
// become writable again. The kernel lets go of the locks when the copy ends,
// however it ends.
class ZqSettingsOwner {
public:
    // folder: the settings folder (made when missing). lockFolders: where it
    // is locked as well as in its own lock file.
    explicit ZqSettingsOwner(std::string folder, std::vector<std::string> lockFolders = defaultLockFolders());
    ~ZqSettingsOwner();
    ZqSettingsOwner(const ZqSettingsOwner&) = delete;
    ZqSettingsOwner& operator=(const ZqSettingsOwner&) = delete;

    struct Claim {
        enum class Result {
            Owned,      // this copy runs on the folder (problem: a note for the log, if any)
            HandedOver, // the copy that runs on it took the arguments
            Failed,     // a copy runs on it but took nothing: problem says so
            NoLock,     // the folder cannot be locked: problem says why
        };
        Result result = Result::NoLock;
        QString problem;
    };
    // Takes the folder for this copy, or hands the arguments to the copy that
    // holds it. A holder that does not answer is ending: it is waited for,
    // at most waitMs.
    Claim claimOrHandOver(const QStringList& arguments, int waitMs = 10000);
    // Names this copy's socket for later starts (after Owned).
    bool setSocket(const QString& socket);

    // Without taking it: the socket of the copy that holds the folder; empty
    // when none does (or it has not named its socket yet).
    static QString holderSocket(const std::string& folder,
                                const std::vector<std::string>& lockFolders = defaultLockFolders());
    static std::string lockFile(const std::string& folder);
    // The lock for folder in lockFolder: named after the folder's device and
    // inode, so that every path to it meets there (its path's hash while it
    // does not exist).
    static std::string fallbackLockFile(const std::string& lockFolder, const std::string& folder);
    // The user's runtime folder (/run/user/<uid>, which does not depend on
    // the environment, then XDG_RUNTIME_DIR), "orvanta" in the cache folder
    // and orvanta-<uid> in the temporary folder: the same for starts from
    // the desktop, over ssh and from cron wherever their environments agree.
    static std::vector<std::string> defaultLockFolders();

private:
    struct Lock {
        int fd = -1;
        bool writable = false;
    };
    std::string m_folder;
    std::vector<std::string> m_lockFolders;
    std::vector<Lock> m_locks;
};
