#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running copy per user. The first copy listens on a local socket; a later
// copy hands its arguments over that socket and ends.
class ZqSingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxArguments = 10;
    static constexpr int MaxArgumentLength = 300;

    enum class Role { Primary, Secondary, Failed };

    // name: a socket path; tests pass their own.
    explicit ZqSingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);
    ~ZqSingleInstance() override;

    // Listens as the running copy, or finds the copy that already listens. A
    // socket left behind by a copy that died is removed and taken over. The
    // socket's folder must be a folder of this user that nobody else may
    // enter (it is made so when missing), and a listener must be this user's:
    // otherwise Failed, with failureReason() saying why; the program then
    // runs without the single-copy rule.
    Role start();
    const QString& failureReason() const { return m_failureReason; }

    // While the receiver is not ready, received argument lists are kept; they
    // are emitted, in order, when it becomes ready. Ready from the start.
    void setReceiverReady(bool ready);
    // From a later copy: hands the arguments to the running copy and waits
    // (bounded) for its receipt; a copy too busy to answer in time reads them
    // later, which also counts as handed over.
    bool sendArguments(const QStringList& arguments, int timeoutMs = 3000);
    // The same for a socket name; needs no application object. False when no
    // copy listens there or it dropped the message.
    static bool sendArgumentsTo(const QString& name, const QStringList& arguments, int timeoutMs = 3000);

    const QString& name() const { return m_name; }
    // $XDG_RUNTIME_DIR/orvanta-instance; without a runtime folder, "instance"
    // in the private folder orvanta-<uid> of the temporary folder.
    static QString defaultName();
    // The arguments cut to MaxArguments, each to MaxArgumentLength UTF-16
    // units (one fewer where the cut would split a surrogate pair).
    static QStringList bounded(const QStringList& arguments);

Q_SIGNALS:
    // In the running copy: a later copy started with these arguments.
    void instanceStarted(const QStringList& arguments);

private:
    void acceptConnection();
    void readFrom(QLocalSocket* socket);
    Role fail(const QString& reason);

    QString m_name;
    QLocalServer* m_server = nullptr;
    QString m_failureReason;
    bool m_receiverReady = true;
    QList<QStringList> m_held;
};
