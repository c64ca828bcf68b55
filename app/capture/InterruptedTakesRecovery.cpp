/*
 * Carries the start-up repair's reports from a detached worker to the receiver's thread. Worker
 * and queued calls share ownership of the channel, so it outlives the recovery object. The
 * destructor clears the receiver, after which calls still queued do nothing and the worker posts
 * no more.
 */
#include "app/capture/InterruptedTakesRecovery.h"

#include "platform/capture/TakeJournal.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <thread>

struct InterruptedTakesRecovery::Channel {
    std::mutex mutex;
    // Cleared, on the receiver's thread, when the recovery object goes.
    QObject* receiver = nullptr;
    Callbacks callbacks;
    bool running = false;

    // Runs fn on the receiver's thread if the recovery object still exists
    // then; safe from any thread.
    static void post(const std::shared_ptr<Channel>& self, std::function<void(Channel&)> fn)
    {
        // Held so that the destructor cannot clear receiver between this test and the posting.
        std::lock_guard lock(self->mutex);
        if (self->receiver)
            QMetaObject::invokeMethod(
                self->receiver,
                [self, fn = std::move(fn)] {
                    // Tested again because the object may have gone while the call was queued. No
                    // lock is held here, so a callback may destroy the recovery object, whose
                    // destructor takes the mutex.
                    if (self->receiver)
                        fn(*self);
                },
                Qt::QueuedConnection);
    }
};

InterruptedTakesRecovery::InterruptedTakesRecovery(QObject* receiver, Callbacks callbacks)
    : m_channel(std::make_shared<Channel>())
{
    m_channel->receiver = receiver;
    m_channel->callbacks = std::move(callbacks);
}

InterruptedTakesRecovery::~InterruptedTakesRecovery()
{
    std::lock_guard lock(m_channel->mutex);
    m_channel->receiver = nullptr;
}

bool InterruptedTakesRecovery::Running() const
{
    return m_channel->running;
}

void InterruptedTakesRecovery::Start(const std::string& journalFolder)
{
    m_channel->running = true;
    // The thread captures the channel and a copy of the folder, never this, as it may outlive the
    // object.
    std::thread([channel = m_channel, journalFolder] {
        const orvanta::capture::TakeJournal journal(journalFolder);
        InterruptedTakes::Recover(
            journal,
            [&channel](const QString& file, int index, int count) {
                Channel::post(channel, [file, index, count](Channel& c) {
                    if (c.callbacks.checking)
                        c.callbacks.checking(file, index, count);
                });
            },
            [&channel](const InterruptedTakes::Report& report) {
                Channel::post(channel, [report](Channel& c) {
                    if (c.callbacks.report)
                        c.callbacks.report(report);
                });
            });
        Channel::post(channel, [](Channel& c) {
            // Cleared first, so that the finished callback already sees Running() as false.
            c.running = false;
            if (c.callbacks.finished)
                c.callbacks.finished();
        });
    }).detach();
}
