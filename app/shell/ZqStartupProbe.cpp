#include "app/shell/ZqStartupProbe.h"

#include "app/shell/ZqAfterFirstPaint.h"
#include "media/ThumbnailView.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

void logLine(const QByteArray& file, const char* what, int items = -1)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (std::FILE* out = std::fopen(file.constData(), "a")) {
        std::fprintf(out, "%s %lld", what, (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000);
        if (items >= 0)
            std::fprintf(out, " %d", items);
        std::fputc('\n', out);
        std::fclose(out);
    }
}

// The longest gap between the beats of a 1 ms timer, from now until stop().
class BlockMeter : public QObject {
public:
    explicit BlockMeter(QObject* parent) : QObject(parent)
    {
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        connect(&m_beat, &QTimer::timeout, this, [this] { beat(); });
        m_clock.start();
        m_beat.start();
    }
    qint64 stop()
    {
        beat();
        m_beat.stop();
        return m_longest / 1000;
    }

private:
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The strip has shown its folder when no visible item waits for a picture.
void watchStrip(QWidget* window, const QByteArray& file)
{
    auto* meter = new BlockMeter(window);
    auto* timer = new QTimer(window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, meter, file] {
        const ThumbnailView* view = window->findChild<ThumbnailView*>();
        if (view && view->isVisible() && view->PicturesPending())
            return;
        timer->stop();
        timer->deleteLater();
        logLine(file, "strip-filled", view ? view->GetImageCount() : 0);
        QTimer::singleShot(500, meter, [meter, file] {
            logLine(file, "longest-block", int(meter->stop()));
            meter->deleteLater();
        });
    });
    timer->start();
}

} // namespace

void ZQ_InstallStartupProbe(QWidget* window)
{
    const QByteArray file = qgetenv("ORVANTA_STARTUP_LOG");
    if (!window || file.isEmpty())
        return;
    // After this paint: the time it took is part of the start.
    ZQ_RunAfterFirstPaint(window, [window, file] {
        logLine(file, "first-paint");
        watchStrip(window, file);
    });
}
