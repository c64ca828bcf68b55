// The engine's still pictures: a frame of the live picture written as a
// JPEG, in the background, beside a take, or waited for a while, and bursts.
#include "platform/capture/GstCaptureEngine.h"

#include "foundation/ZqDriveWait.h"
#include "foundation/ZqProgressWatch.h"
#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstCaptureEngineInternal.h"
#include "platform/capture/JpegFile.h"

#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>

namespace orvanta::capture {

using namespace gstengine;

namespace {

constexpr int kFirstFrameWaitMs = 5000;
constexpr int kSyncFirstFrameWaitMs = 2000;
// How long a synchronous frame capture waits for its file to be written;
// past that, the write's drive is watched, and counts as not answering once
// it has shown no progress for kSyncWriteStallMs.
constexpr int kSyncWriteWaitMs = 1000;
constexpr int kSyncWriteStallMs = 3000;
constexpr int kSyncWriteWatchMs = 250;

} // namespace

QImage GstCaptureEngine::latestFrame() const
{
    return m_shared->frames.latest();
}

void GstCaptureEngine::postFrameCapture(const QString& file, bool ok, bool burst, const QString& error)
{
    m_frameCaptureError = ok ? QString() : error;
    // Always runs as a posted call, so emitting here is never inside a caller.
    Q_EMIT frameCaptureCompleted(file, ok);
    if (burst && m_burstOutstanding > 0 && --m_burstOutstanding == 0)
        m_burstMode = false;
}

bool GstCaptureEngine::captureFrameTo(const QString& jpegFile)
{
    if (jpegFile.isEmpty())
        return false;
    std::shared_ptr<Shared> shared = m_shared;
    // The frame shown when asked: a clip closed or replaced before the worker
    // gets to it takes its frames with it. Only a stream not yet showing
    // anything is waited for.
    const QImage shown = shared->frames.latest();
    m_jpegPool->start([this, shared, jpegFile, shown] {
        QImage image = shown;
        if (image.isNull() && shared->frames.waitForFrame(kFirstFrameWaitMs))
            image = shared->frames.latest();
        bool ok = false;
        QString error;
        if (!image.isNull())
            ok = JpegFile::writeReplacing(jpegFile, image, &error);
        if (!ok)
            qCWarning(lcCapture) << "frame capture failed:" << jpegFile << error;
        shared->post([this, jpegFile, ok, error] { postFrameCapture(jpegFile, ok, false, error); });
    });
    return true;
}

bool GstCaptureEngine::captureFrameDetached(const QString& jpegFile, std::function<void(bool ok)> written)
{
    if (jpegFile.isEmpty() || state() == CaptureState::Down)
        return false;
    const QString folder = QFileInfo(jpegFile).path();
    {
        std::lock_guard lock(m_shared->writersMutex);
        ++m_shared->detachedWriters;
        ++m_shared->writersInto[folder];
    }
    const auto ended = [folder](Shared& shared) {
        {
            std::lock_guard lock(shared.writersMutex);
            --shared.detachedWriters;
            if (--shared.writersInto[folder] <= 0)
                shared.writersInto.erase(folder);
        }
        shared.writersDone.notify_all();
    };
    try {
        std::thread([shared = m_shared, jpegFile, shown = m_shared->frames.latest(), written = std::move(written),
                     ended]() mutable {
            {
                QImage image = std::move(shown);
                if (image.isNull() && shared->frames.waitForFrame(kSyncFirstFrameWaitMs))
                    image = shared->frames.latest();
                QString error;
                const bool ok = !image.isNull() && JpegFile::writeReplacing(jpegFile, image, &error);
                if (!ok)
                    qCWarning(lcCapture) << "thumbnail not written:" << jpegFile << error;
                if (written)
                    written(ok);
                written = nullptr;
            }
            ended(*shared);
        }).detach();
    } catch (const std::system_error&) {
        ended(*m_shared);
        return false;
    }
    return true;
}

bool GstCaptureEngine::captureFrameSync(const QString& jpegFile)
{
    m_frameCaptureError.clear();
    // A preview start that waits for the last pipeline would wait behind
    // this call: it runs now.
    finishLiveSteps();
    if (jpegFile.isEmpty() || state() == CaptureState::Down ||
        !m_shared->frames.waitForFrame(kSyncFirstFrameWaitMs))
        return false;
    // Written on a thread of its own and waited for a while only: a drive
    // that does not answer holds that thread, not the caller's.
    auto write = std::make_shared<SyncWrite>();
    std::thread([write, jpegFile, image = m_shared->frames.latest()] {
        QString error;
        const bool ok = JpegFile::writeReplacing(jpegFile, image, &error);
        {
            std::lock_guard lock(write->mutex);
            write->done = true;
            write->ok = ok;
            write->error = error;
        }
        write->cv.notify_all();
    }).detach();
    const unsigned capture = ++m_syncCaptures;
    {
        std::unique_lock lock(write->mutex);
        if (write->cv.wait_for(lock, std::chrono::milliseconds(kSyncWriteWaitMs), [&] { return write->done; })) {
            m_frameCaptureError = write->error;
            return write->ok;
        }
    }
    // A busy disk's syncs may take longer than the caller waits: that is no
    // drive that does not answer, until it shows no progress for a while.
    m_frameCaptureError = QStringLiteral("it is still being written");
    qCInfo(lcCapture) << "frame capture still being written:" << jpegFile;
    watchSyncWrite(write, jpegFile, capture);
    return false;
}

void GstCaptureEngine::watchSyncWrite(const std::shared_ptr<SyncWrite>& write, const QString& jpegFile,
                                      unsigned capture)
{
    const std::string folder = QFileInfo(jpegFile).absolutePath().toStdString();
    try {
        std::thread([this, shared = m_shared, write, jpegFile, capture, folder] {
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            ZqProgressWatch watch(kSyncWriteStallMs);
            std::unique_lock lock(write->mutex);
            while (!write->cv.wait_for(lock, std::chrono::milliseconds(kSyncWriteWatchMs),
                                       [&] { return write->done; })) {
                lock.unlock();
                const auto nowMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                const bool stalled = watch.Stalled(folder, ZqDriveRequestsDone(folder), nowMs);
                lock.lock();
                if (!stalled)
                    continue;
                qCWarning(lcCapture) << "frame capture: its drive does not answer:" << jpegFile;
                shared->post([this, capture] {
                    if (capture == m_syncCaptures)
                        m_frameCaptureError = QStringLiteral("its drive does not answer");
                });
                return;
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a watch the write still lands; only its drive goes unjudged.
    }
}

void GstCaptureEngine::setBurstMode(bool on)
{
    Shared& s = *m_shared;
    if (!on) {
        s.burstActive = false;
        m_burstMode = false;
        m_burstOutstanding = 0;
        return;
    }
    if (m_config.burstCount <= 0)
        return;
    m_burstMode = true;
    m_burstOutstanding = m_config.burstCount;
    m_shared->burstCounter = 1;
    s.burstFrames = 0;
    s.burstEvery = std::max(1, m_config.burstInterval);
    s.burstLeft = m_config.burstCount;
    s.burstActive = true;
}

} // namespace orvanta::capture
