#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace orvanta::capture {

class VideoView;

// The second display: a top-level video view placed on a chosen monitor, full
// screen or at the video's size, which can also be put into a panel of
// another window.
class DualDisplay : public QObject {
    Q_OBJECT
public:
    explicit DualDisplay(QObject* parent = nullptr);
    ~DualDisplay() override;

    VideoView* view(); // created on first use
    bool hasView() const { return !m_view.isNull(); }

    void setVisible(bool on);
    bool isVisible() const { return m_visible; }
    void setActive(bool on);
    bool isActive() const { return m_active; }
    void setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreen; }
    void setAutoSize(bool on);
    bool autoSize() const { return m_autoSize; }
    void setMonitor(int index);
    int monitor() const { return m_monitor; }
    void setAspectMode(AspectMode mode);
    AspectMode aspectMode() const { return m_aspect; }
    void setEmbedded(bool on);
    bool isEmbedded() const { return m_embedded; }
    void setStayOnTop(bool on);
    bool stayOnTop() const { return m_stayOnTop; }
    void setVideoSize(QSize size);

    // Puts the view into panel, filling it; nullptr makes it top-level again.
    void embedInto(QWidget* panel);

    static int monitorCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<VideoView> m_view;
    QPointer<QWidget> m_panel;
    bool m_visible = false;
    bool m_active = true;
    bool m_fullScreen = false;
    bool m_autoSize = true;
    int m_monitor = 0;
    AspectMode m_aspect = AspectMode::Box;
    bool m_embedded = false;
    bool m_stayOnTop = false;
    QSize m_videoSize{640, 480};
};

} // namespace orvanta::capture
