#include "platform/capture/CaptureEngine.h"

#include "platform/capture/DualDisplay.h"
#include "platform/capture/VideoView.h"

#include <QMetaObject>

namespace orvanta::capture {

CaptureEngine::CaptureEngine(QObject* parent) : QObject(parent)
{
    connect(this, &CaptureEngine::frameReady, this, &CaptureEngine::showLatestFrame);
}

CaptureEngine::~CaptureEngine()
{
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

void CaptureEngine::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

VideoView* CaptureEngine::videoWidget()
{
    if (!m_view) {
        m_view = new VideoView(nullptr);
        connect(m_view, &VideoView::keyPressed, this, [this](int key) { Q_EMIT keyPressed(0, key); });
    }
    return m_view;
}

void CaptureEngine::setDisplayVisible(bool on)
{
    m_displayVisible = on;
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

void CaptureEngine::showLatestFrame()
{
    const bool toView = m_view && m_view->isVisible();
    const bool toDual = m_dual && m_dual->hasView() && m_dual->isVisible();
    if (!toView && !toDual)
        return;
    const QImage frame = latestFrame();
    if (toView)
        m_view->setImage(frame);
    if (toDual) {
        m_dual->setVideoSize(frame.size());
        m_dual->view()->setImage(frame);
    }
}

} // namespace orvanta::capture
