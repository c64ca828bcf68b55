#include "app/shell/ZqStartupProbe.h"

#include "media/ThumbnailView.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

void logLine(const QByteArray& file, const char* what, int items = -1)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (std::FILE* out = std::fopen(file.constData(), "a")) {
        std::fprintf(out, "%s %lld", what, (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000);
        if (items >= 0)
            std::fprintf(out, " %d", items);
        std::fputc('\n', out);
        std::fclose(out);
    }
}

class StartupProbe : public QObject {
public:
    StartupProbe(QWidget* window, QByteArray file) : QObject(window), m_window(window), m_file(std::move(file))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_window->removeEventFilter(this);
            // After this paint: the time it took is part of the start.
            QTimer::singleShot(0, this, [this] {
                logLine(m_file, "first-paint");
                WatchStrip();
            });
        }
        return false;
    }

private:
    void WatchStrip()
    {
        auto* timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            const ThumbnailView* view = m_window->findChild<ThumbnailView*>();
            if (view && view->isVisible() && view->PicturesPending())
                return;
            timer->stop();
            logLine(m_file, "strip-filled", view ? view->GetImageCount() : 0);
        });
        timer->start();
    }

    QWidget* m_window;
    QByteArray m_file;
    bool m_painted = false;
};

} // namespace

void ZQ_InstallStartupProbe(QWidget* window)
{
    const QByteArray file = qgetenv("ORVANTA_STARTUP_LOG");
    if (window && !file.isEmpty())
        new StartupProbe(window, file);
}
