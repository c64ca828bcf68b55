#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;
class QTimer;

// Tells when every one of some running programs has ended, whoever started
// them (a program started detached is no child of ours). The kernel says so
// through a process descriptor; where it has none, the processes are looked
// at twice a second.
class ZqProcessEndWatch : public QObject {
    Q_OBJECT
public:
    explicit ZqProcessEndWatch(const std::vector<qint64>& processIds, QObject* parent = nullptr);
    ~ZqProcessEndWatch() override;

    bool AllEnded() const { return m_running.empty(); }

Q_SIGNALS:
    // Once, queued, when the last of them has ended (also when none ran).
    void allEnded();

private:
    struct Running {
        qint64 pid = 0;
        int fd = -1; // its process descriptor, or -1: looked at by the timer
        QSocketNotifier* notifier = nullptr;
    };
    void Ended(qint64 pid);
    void Poll();

    std::vector<Running> m_running;
    QTimer* m_poll = nullptr;
    bool m_said = false;
};
