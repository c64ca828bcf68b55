/*
 * Holds what capture engines share whatever their backend: calls deferred to the GUI thread, the
 * two displays and the handing out of frames. The views are made on first use and watched by an
 * event filter, which keeps a flag of whether one is shown; with the count of frameReady receivers
 * it tells other threads whether a frame is wanted.
 */
#include "platform/capture/CaptureEngine.h"

#include "platform/capture/DualDisplay.h"
#include "platform/capture/VideoView.h"

#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>

namespace orvanta::capture {

CaptureEngine::CaptureEngine(QObject* parent) : QObject(parent)
{
}

CaptureEngine::~CaptureEngine()
{
    // A view placed in a window belongs to its parent widget; only one never placed is deleted
    // here.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

void CaptureEngine::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// The count rises at once and falls just before before() and the signal, so receivers no longer
// see their own take as queued. It is a plain int, so call this on the GUI thread.
void CaptureEngine::postCompletion(const QString& file, bool ok, std::function<void()> before)
{
    ++m_completionsQueued;
    post([this, file, ok, before = std::move(before)] {
        --m_completionsQueued;
        before();
        Q_EMIT recordingCompleted(file, ok);
    });
}

VideoView* CaptureEngine::videoWidget()
{
    if (!m_view) {
        m_view = new VideoView(nullptr);
        connect(m_view, &VideoView::keyPressed, this, [this](int key) { Q_EMIT keyPressed(0, key); });
        m_view->installEventFilter(this);
    }
    return m_view;
}

void CaptureEngine::setDisplayVisible(bool on)
{
    m_displayVisible = on;
    // Without a parent the view would open as a window of its own.
    if (m_view && m_view->parentWidget())
        m_view->setVisible(on);
}

void CaptureEngine::setDisplayActive(bool on)
{
    videoWidget()->setActive(on);
}

void CaptureEngine::setDisplayAspectRatio(AspectMode mode)
{
    videoWidget()->setAspectMode(mode);
}

DualDisplay* CaptureEngine::dualDisplay()
{
    if (!m_dual) {
        m_dual = new DualDisplay(this);
        connect(m_dual->view(), &VideoView::keyPressed, this, [this](int key) { Q_EMIT keyPressed(1, key); });
        m_dual->view()->installEventFilter(this);
    }
    return m_dual;
}

QWidget* CaptureEngine::dualDisplayWindow()
{
    return dualDisplay()->view();
}

int CaptureEngine::monitorCount()
{
    return DualDisplay::monitorCount();
}

void CaptureEngine::deliverFrame()
{
    const bool toView = m_view && m_view->isVisible();
    const bool toDual = m_dual && m_dual->hasView() && m_dual->view()->isVisible();
    if (toView || toDual) {
        // Fetched once for both views, and not at all when neither is shown.
        const QImage frame = latestFrame();
        if (toView)
            m_view->setImage(frame);
        if (toDual) {
            m_dual->setVideoSize(frame.size());
            m_dual->view()->setImage(frame);
        }
    }
    Q_EMIT frameReady();
}

void CaptureEngine::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&CaptureEngine::frameReady))
        ++m_frameReceivers;
}

void CaptureEngine::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid method means "everything was disconnected".
    if (!signal.isValid())
        m_frameReceivers = 0;
    else if (signal == QMetaMethod::fromSignal(&CaptureEngine::frameReady))
        m_frameReceivers = std::max(0, m_frameReceivers.load() - 1);
}

bool CaptureEngine::eventFilter(QObject* watched, QEvent* event)
{
    // Queued so that visibility is read after the show or hide has finished. The event itself is
    // passed on.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(
            this, [this] { updateViewsShown(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void CaptureEngine::updateViewsShown()
{
    // Widgets may be asked only on the GUI thread, so the answer is stored for framesWanted().
    m_viewsShown =
        (m_view && m_view->isVisible()) || (m_dual && m_dual->hasView() && m_dual->view()->isVisible());
}

} // namespace orvanta::capture
