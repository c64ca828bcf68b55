/*
 * Paints a picture in the widget and lets the user mark a part of it with the mouse. TargetRect
 * decides where the picture lies, and painting and both coordinate conversions are based on it, so
 * they agree with each other. The selection is held in pixels of the decoded display copy, not of
 * the widget, and so survives resizing. Loading runs either directly or on m_reader; m_request
 * tells a late result from the current one.
 */
#include "media/viewer/ZqImageView.h"

#include "media/ZqListingWorker.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <memory>

ZqImageView::ZqImageView(QWidget* parent) : QWidget(parent), m_reader(new ZqListingWorker(this))
{
    setMouseTracking(false);
    setMinimumSize(64, 48);
    setFocusPolicy(Qt::ClickFocus);
}

QSize ZqImageView::DecodeBound() const
{
    // The screen, not the widget: the window may be enlarged after loading.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Logical size times the pixel ratio gives device pixels: 1440 x 900 at ratio 2 allows 2880 x
    // 1800.
    QSize bound = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
    return bound.expandedTo(QSize(640, 480));
}

bool ZqImageView::LoadFromFile(const QString& path, QString* error)
{
    // Makes a background read that is still under way outdated, so that it cannot replace this
    // picture later.
    ++m_request;
    m_loading = false;
    m_selection = QRect();
    const bool ok = m_picture.Load(path, DecodeBound(), error);
    update();
    Q_EMIT selectionChanged();
    return ok;
}

void ZqImageView::LoadFromFileAsync(const QString& path, std::function<void(bool, const QString&)> done)
{
    const unsigned request = ++m_request;
    m_loading = true;
    const QSize bound = DecodeBound();
    // The job reads into a picture of its own; only the delivery touches the view.
    m_reader->Post([this, path, bound, request, done = std::move(done)]() -> ZqListingWorker::Delivery {
        // Shared ownership keeps the result alive after the job has returned, until its delivery
        // has run or been dropped.
        auto picture = std::make_shared<ZqEditableImage>();
        auto error = std::make_shared<QString>();
        const bool ok = picture->Load(path, bound, error.get());
        return [this, picture, error, ok, request, done] {
            // With loads 1 and 2 posted, the delivery of 1 finds m_request at 2 and returns
            // without calling done; m_loading stays true for load 2.
            if (request != m_request)
                return;
            m_loading = false;
            m_selection = QRect();
            // A failed read delivers an empty picture, so the previous one goes away in that case
            // too.
            m_picture = std::move(*picture);
            update();
            Q_EMIT selectionChanged();
            // Called last, when the view already holds the new state, so done may query it or
            // start another load.
            if (done)
                done(ok, *error);
        };
    });
}

void ZqImageView::Blank()
{
    ++m_request;
    m_loading = false;
    m_picture.Clear();
    m_selection = QRect();
    update();
}

void ZqImageView::SetFit(Fit fit)
{
    m_fit = fit;
    update();
}

void ZqImageView::SetSelection(const QRect& rect)
{
    // Normalized first, since a rectangle with negative sides would not intersect properly.
    m_selection = m_picture.IsNull() ? QRect() : rect.normalized().intersected(m_picture.Display().rect());
    update();
    Q_EMIT selectionChanged();
}

void ZqImageView::ClearSelection()
{
    if (m_selection.isNull())
        return;
    m_selection = QRect();
    update();
    Q_EMIT selectionChanged();
}

// Without a selection the file is not read and error keeps its old text.
bool ZqImageView::CropSelection(QString* error)
{
    if (!HasSelection())
        return false;
    const bool ok = m_picture.Crop(m_selection, error);
    update();
    return ok;
}

// A 4000 x 3000 picture in a 1000 x 600 widget with Shrink gets 800 x 600 at x 100, y 0. With
// Actual, a picture larger than the widget gets a negative origin and overhangs equally on both
// sides.
QRect ZqImageView::TargetRect() const
{
    if (m_picture.IsNull())
        return QRect();
    const QSize shown = m_picture.Display().size();
    // The natural size is the file's own; the shown picture may be smaller.
    const QSize natural = m_picture.SourceRect().size().isValid() ? m_picture.SourceRect().size() : shown;
    QSize size = natural;
    switch (m_fit) {
    case Fit::Fit:
        size = natural.scaled(this->size(), Qt::KeepAspectRatio);
        break;
    case Fit::Actual:
        break;
    case Fit::Shrink:
        if (natural.width() > width() || natural.height() > height())
            size = natural.scaled(this->size(), Qt::KeepAspectRatio);
        break;
    }
    size = size.expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// With the target at x 100, 800 wide, and a display copy 1440 wide, widget x 500 becomes 400 *
// 1440 / 800 = 720. Points beside the picture give coordinates outside it; the callers intersect
// the resulting rectangle with the picture.
QPoint ZqImageView::ToImage(const QPoint& p) const
{
    const QRect target = TargetRect();
    if (target.isEmpty())
        return QPoint();
    const QSize shown = m_picture.Display().size();
    return QPoint(int((p.x() - target.x()) * double(shown.width()) / target.width()),
                  int((p.y() - target.y()) * double(shown.height()) / target.height()));
}

QRect ZqImageView::ToWidget(const QRect& r) const
{
    const QRect target = TargetRect();
    const QSize shown = m_picture.Display().size();
    // Both sizes are checked because shown is a divisor below.
    if (target.isEmpty() || shown.isEmpty())
        return QRect();
    const double sx = double(target.width()) / shown.width();
    const double sy = double(target.height()) / shown.height();
    return QRect(QPoint(target.x() + int(r.x() * sx), target.y() + int(r.y() * sy)),
                 QSize(int(r.width() * sx + 0.5), int(r.height() * sy + 0.5)));
}

void ZqImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_picture.IsNull())
        return;
    const QRect target = TargetRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture.Display());
    if (m_selection.isEmpty())
        return;
    const QRect sel = ToWidget(m_selection);
    QPainterPath outside;
    outside.addRect(target);
    QPainterPath inside;
    inside.addRect(sel);
    // The selection is taken out of the path, so the translucent black covers just the part around
    // it.
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle; the smaller
    // size keeps the frame on the selection.
    painter.drawRect(sel.adjusted(0, 0, -1, -1));
}

void ZqImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_picture.IsNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The anchor is kept in picture pixels, like the selection it will span.
    m_anchor = ToImage(event->position().toPoint());
    SetSelection(QRect());
}

void ZqImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint p = ToImage(event->position().toPoint());
    // Both corners are inclusive: dragging from 10 to 14 selects 5 pixels. The field is set
    // directly, so selectionChanged is not sent for each move but once on release.
    m_selection = QRect(m_anchor, p).normalized().intersected(m_picture.Display().rect());
    update();
}

void ZqImageView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button does not end the drag.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // A click without a drag leaves no selection.
    if (m_selection.width() < 2 || m_selection.height() < 2)
        m_selection = QRect();
    update();
    Q_EMIT selectionChanged();
}
