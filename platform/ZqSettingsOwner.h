#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The copy of the program that runs on a settings folder. It holds a lock on
// a file there that names its single-copy socket, so that a later start on
// the same settings finds it whichever socket its own environment would
// choose (a start over ssh or from cron, without XDG_RUNTIME_DIR). The kernel
// lets go of the lock when the copy ends, however it ends.
class ZqSettingsOwner {
public:
    // folder: the settings folder (made when missing).
    explicit ZqSettingsOwner(std::string folder);
    ~ZqSettingsOwner();
    ZqSettingsOwner(const ZqSettingsOwner&) = delete;
    ZqSettingsOwner& operator=(const ZqSettingsOwner&) = delete;

    struct Claim {
        enum class Result {
            Owned,      // this copy runs on the folder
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
    static QString holderSocket(const std::string& folder);
    static std::string lockFile(const std::string& folder);

private:
    std::string m_folder;
    int m_fd = -1;
};
