#include "app/shell/ZqStartupProbe.h"

#include "app/shell/ZqAfterFirstPaint.h"
#include "media/ThumbnailView.h"

#include <QTimer>
#include <QWidget>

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

// The strip has shown its folder when no visible item waits for a picture.
void watchStrip(QWidget* window, const QByteArray& file)
{
    auto* timer = new QTimer(window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, file] {
        const ThumbnailView* view = window->findChild<ThumbnailView*>();
        if (view && view->isVisible() && view->PicturesPending())
            return;
        timer->stop();
        timer->deleteLater();
        logLine(file, "strip-filled", view ? view->GetImageCount() : 0);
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
