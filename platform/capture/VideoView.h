#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QImage>
#include <QWidget>

namespace orvanta::capture {

// Paints the latest frame it was given; never queues frames.
class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget* parent = nullptr);

    void setAspectMode(AspectMode mode);
    AspectMode aspectMode() const { return m_mode; }
    const QImage& image() const { return m_image; }
    // Video is shown only while active; an inactive view shows its background.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Where a frame of imageSize lands in area for the given mode. For PanScan
    // the result may be larger than area (the overflow is clipped).
    static QRect targetRect(QSize imageSize, const QRect& area, AspectMode mode);

public Q_SLOTS:
    void setImage(const QImage& image);
    void clear();

Q_SIGNALS:
    void keyPressed(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage m_image;
    AspectMode m_mode = AspectMode::Box;
    bool m_active = true;
};

} // namespace orvanta::capture
