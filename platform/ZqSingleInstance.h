#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

class ZqInstanceListener;

// One running copy per user. The first copy listens on a local socket; a later
// copy hands its arguments over that socket and ends.
class ZqSingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxArguments = 10;
    static constexpr int MaxArgumentLength = 300;

    enum class Role { Primary, Secondary, Failed };

    // How a hand-over went. Failed: a copy holds the socket but did not
    // confirm taking the arguments; problem says what happened and to whom.
    struct HandOver {
        enum class Result { Delivered, NoRunningCopy, Failed };
        Result result = Result::NoRunningCopy;
        QString problem;
        bool delivered() const { return result == Result::Delivered; }
    };

    // name: a socket path, defaultName() for the program; tests pass their own.
    explicit ZqSingleInstance(const QString& name, QObject* parent = nullptr);
    ~ZqSingleInstance() override;

    // Listens as the running copy, or finds the copy that already listens. A
    // socket left behind by a copy that died is removed and taken over. The
    // socket's folder must be a folder of this user that nobody else may
    // enter (it is made so when missing), and a listener must be this user's:
    // otherwise Failed, with failureReason() saying why; the program then
    // runs without the single-copy rule. The running copy answers on a
    // thread of its own, so a busy window never delays a receipt.
    Role start();
    const QString& failureReason() const { return m_failureReason; }
    // The copy is ending: a later start no longer hands over to it (and
    // would get a receipt for arguments nobody will handle) but starts anew.
    void stop();

    // Called on the listener's thread with each argument list as it arrives,
    // before the receipt and whatever the window's thread is doing (an
    // "-exit" arms the end there). Set before start().
    void setOnArrival(std::function<void(const QStringList&)> onArrival) { m_onArrival = std::move(onArrival); }

    // While the receiver is not ready, received argument lists are kept; they
    // are emitted, in order, when it becomes ready. Ready from the start.
    void setReceiverReady(bool ready);
    // From a later copy: hands the arguments to the running copy and waits
    // (bounded) for its receipt. No receipt in time is a failure.
    HandOver sendArguments(const QStringList& arguments, int timeoutMs = 3000);
    // The same for a socket name; needs no application object. NoRunningCopy
    // when no copy of this user listens there.
    static HandOver sendArgumentsTo(const QString& name, const QStringList& arguments, int timeoutMs = 3000);

    const QString& name() const { return m_name; }
    // The first usable of: $XDG_RUNTIME_DIR/orvanta-instance; "instance" in
    // the folder orvanta-<uid> of the temporary folder; the same in the
    // user's cache folder. Usable: its folder is private to this user (made
    // so when missing) and the path fits a socket address. A folder that
    // another user planted is passed over, never given in to; notes (when
    // given) gets a line for each folder passed over.
    static QString defaultName(QStringList* notes = nullptr);
    // The arguments cut to MaxArguments, each to MaxArgumentLength UTF-16
    // units (one fewer where the cut would split a surrogate pair).
    static QStringList bounded(const QStringList& arguments);

Q_SIGNALS:
    // In the running copy: a later copy started with these arguments.
    void instanceStarted(const QStringList& arguments);

private:
    Role startLocked();
    void receive(const QStringList& arguments);
    Role fail(const QString& reason);

    QString m_name;
    std::unique_ptr<ZqInstanceListener> m_listener;
    // The socket file this copy made, removed at the end only while it is still that file.
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    QString m_failureReason;
    std::function<void(const QStringList&)> m_onArrival;
    bool m_receiverReady = true;
    QList<QStringList> m_held;
};
