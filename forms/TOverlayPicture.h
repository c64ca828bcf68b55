#pragma once

#include <QImage>
#include <QWidget>

// The subject window's background picture: stretched, stretched keeping its
// aspect, or tiled.
class TOverlayPicture : public QWidget {
    Q_OBJECT

public:
    enum Position { Stretched = 1, StretchedWithAspect = 2, Tiled = 3 };

    explicit TOverlayPicture(QWidget* parent = nullptr);

    // False (and the picture unchanged) when the file holds no picture.
    bool LoadFromFile(const QString& path);
    const QImage& Picture() const { return m_image; }
    void SetPosition(Position position);
    Position GetPosition() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    Position m_position = Stretched;
};
