#pragma once

#include "app/capture/InterruptedTakes.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QObject;

// Runs the start-up repair of interrupted takes on a thread of its own: a
// big take on a slow drive, or a note whose drive hangs, holds only that
// thread. What it finds reaches the receiver's thread as queued calls, until
// the object goes; then the thread finishes (or hangs) on its own.
class InterruptedTakesRecovery {
public:
    struct Callbacks {
        // Before each take is looked at: its place among count notes, from 1.
        std::function<void(const QString& file, int index, int count)> checking;
        std::function<void(const InterruptedTakes::Report& report)> report;
        std::function<void()> finished;
    };

    InterruptedTakesRecovery(QObject* receiver, Callbacks callbacks);
    ~InterruptedTakesRecovery();
    InterruptedTakesRecovery(const InterruptedTakesRecovery&) = delete;
    InterruptedTakesRecovery& operator=(const InterruptedTakesRecovery&) = delete;

    void Start(const std::string& journalFolder);
    // Until finished has been delivered.
    bool Running() const;

private:
    struct Channel;
    std::shared_ptr<Channel> m_channel;
};
