/*
 * Defers a one-off job until a widget has started painting, using an event filter object that the
 * widget owns and that deletes itself after the job.
 */
#include "app/shell/ZqAfterFirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<void()> work)
        : QObject(widget), m_widget(widget), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_widget->removeEventFilter(this);
            // The filter runs before the widget handles the paint, so the work is queued rather
            // than called here. With this as context, it is dropped if the widget is destroyed
            // first.
            QTimer::singleShot(0, this, [this] {
                m_work();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_work;
    bool m_painted = false;
};

} // namespace

void ZQ_RunAfterFirstPaint(QWidget* widget, std::function<void()> work)
{
    if (widget && work)
        new AfterFirstPaint(widget, std::move(work));
}
