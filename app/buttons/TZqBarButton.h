#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button of a bar: a caption with an optional picture, drawn in one of the
// bar's looks. "shape" buttons are their picture alone, with separate
// pictures for pressed, hovered and disabled.
class TZqBarButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Look { Glow, Glass, Smooth, Shape };
    enum class PicturePlace { Top, Left, Bottom, Center };

    TZqBarButton(Look look, QWidget* parent = nullptr);

    Look GetLook() const { return ButtonLook; }
    void SetPicture(const QPixmap& picture) { Picture = picture; }
    void SetShapePictures(const QPixmap& down, const QPixmap& hot, const QPixmap& disabled);
    void SetPicturePlace(PicturePlace place) { Place = place; }
    PicturePlace GetPicturePlace() const { return Place; }
    const QPixmap& GetPicture() const { return Picture; }
    // The picture drawn now (shape buttons: the one of the current state).
    const QPixmap& CurrentPicture() const;
    void SetWordWrap(bool on) { WordWrap = on; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintFace(QPainter& p, const QRectF& r) const;

    Look ButtonLook;
    PicturePlace Place = PicturePlace::Top;
    QPixmap Picture;
    QPixmap PictureDown;
    QPixmap PictureHot;
    QPixmap PictureDisabled;
    bool Hot = false;
    bool WordWrap = false;
};
