/*
 * Keeps the wanted look of a second video window in plain members and lays the view out from them.
 * Layout setters store their value and call apply(), which takes one of two routes: filling the
 * panel the view was put into, or placing a window on a monitor. The view is created by view() at
 * first need, so aspect mode and active flag set earlier are handed over there. An event filter on
 * the panel keeps an embedded view at the panel's size.
 */
#include "platform/capture/DualDisplay.h"

#include "platform/capture/VideoView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace orvanta::capture {

DualDisplay::DualDisplay(QObject* parent) : QObject(parent)
{
}

DualDisplay::~DualDisplay()
{
    // A view living in someone else's panel belongs to that panel now.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

VideoView* DualDisplay::view()
{
    if (!m_view) {
        m_view = new VideoView(nullptr);
        m_view->setWindowTitle(QStringLiteral("Orvanta"));
        m_view->setAspectMode(m_aspect);
        m_view->setActive(m_active);
    }
    return m_view;
}

int DualDisplay::monitorCount()
{
    return static_cast<int>(QGuiApplication::screens().size());
}

void DualDisplay::setVisible(bool on)
{
    m_visible = on;
    apply();
}
void DualDisplay::setActive(bool on)
{
    m_active = on;
    if (m_view)
        m_view->setActive(on);
}
void DualDisplay::setFullScreen(bool on)
{
    m_fullScreen = on;
    apply();
}
void DualDisplay::setAutoSize(bool on)
{
    m_autoSize = on;
    apply();
}
void DualDisplay::setMonitor(int index)
{
    m_monitor = index;
    apply();
}
void DualDisplay::setAspectMode(AspectMode mode)
{
    m_aspect = mode;
    if (m_view)
        m_view->setAspectMode(mode);
}
void DualDisplay::setEmbedded(bool on)
{
    m_embedded = on;
    apply();
}
void DualDisplay::setStayOnTop(bool on)
{
    m_stayOnTop = on;
    apply();
}

void DualDisplay::setVideoSize(QSize size)
{
    if (size.isEmpty() || size == m_videoSize)
        return;
    m_videoSize = size;
    // A full-screen or hand-sized window does not depend on the video's size; the stored value is
    // used once auto size applies again.
    if (m_autoSize && !m_fullScreen)
        apply();
}

void DualDisplay::embedInto(QWidget* panel)
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    VideoView* v = view();
    const bool wasShown = m_visible;
    // setParent() hides the widget and resets its window flags, so apply() must run afterwards to
    // show it again.
    v->setParent(panel);
    if (panel) {
        panel->installEventFilter(this);
        v->setGeometry(panel->rect());
    }
    m_visible = wasShown;
    apply();
}

bool DualDisplay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Resize && m_view)
        m_view->setGeometry(m_panel->rect());
    return QObject::eventFilter(watched, event);
}

void DualDisplay::apply()
{
    // Settings changed while hidden must not create a view just to hide it.
    if (!m_view && !m_visible)
        return;
    VideoView* v = view();
    if (m_panel && v->parentWidget() == m_panel) {
        v->setGeometry(m_panel->rect());
        v->setVisible(m_visible);
        return;
    }
    Qt::WindowFlags flags = Qt::Window;
    if (m_fullScreen)
        flags |= Qt::FramelessWindowHint;
    if (m_stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (v->windowFlags() != flags)
        v->setWindowFlags(flags); // hides the window; shown again below
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index without a screen falls back to the primary one: with two screens, 2 is already out
    // of range.
    QScreen* screen = (m_monitor >= 0 && m_monitor < screens.size()) ? screens.at(m_monitor)
                                                                     : QGuiApplication::primaryScreen();
    if (!m_visible) {
        v->hide();
        return;
    }
    if (screen) {
        const QRect area = screen->geometry();
        if (m_fullScreen) {
            v->setGeometry(area);
            v->showFullScreen();
            return;
        }
        QSize size = m_autoSize ? m_videoSize : v->size();
        // Each side is limited on its own: 1920x1080 video on a 1280x1024 screen gives 1280x1024.
        // A 640x480 video there is centred, 320 from the left and 272 from the top.
        size = size.boundedTo(area.size());
        QRect r(QPoint(0, 0), size);
        r.moveCenter(area.center());
        v->setGeometry(r);
    }
    v->showNormal();
}

} // namespace orvanta::capture
