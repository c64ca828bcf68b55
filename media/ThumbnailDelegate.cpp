/*
 * Tells the view how large a thumbnail cell is and paints each cell from data held elsewhere.
 * Painting asks the model for the picture's path, the caption and the caption colour, then looks
 * the path up among the loader's cached images; it decodes nothing itself. The size hint and the
 * painting derive the layout from the same constants and font height, so a change to one has to be
 * carried into the other.
 */
#include "media/ThumbnailDelegate.h"

#include "media/ThumbnailLoader.h"
#include "media/ThumbnailModel.h"
#include "media/ThumbnailView.h"

#include <QApplication>
#include <QPainter>

ThumbnailDelegate::ThumbnailDelegate(ThumbnailView* view) : QStyledItemDelegate(view), m_view(view)
{
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // With a font 16 pixels high the caption takes 16 + 2 * 4 = 24, so a 160 by 120 thumbnail gets
    // a cell of 168 by 152.
    const int caption = option.fontMetrics.height() + 2 * CaptionGap;
    return QSize(m_view->ThumbWidth() + 2 * SelectionWidth,
                 m_view->ThumbHeight() + caption + 2 * SelectionWidth);
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    painter->save();
    const QRect cell = option.rect.adjusted(1, 1, -1, -1);
    const QPalette& pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(cell, pal.color(QPalette::Base));
    const int captionHeight = option.fontMetrics.height() + 2 * CaptionGap;
    const QRect box(cell.left() + SelectionWidth, cell.top() + SelectionWidth,
                    cell.width() - 2 * SelectionWidth, cell.height() - 2 * SelectionWidth - captionHeight);

    const QString picture = index.data(ThumbnailModel::PictureRole).toString();
    // Null when the loader holds nothing for this path: the box then stays empty.
    const ThumbnailLoader::Cached* cached = picture.isEmpty() ? nullptr : m_view->Loader()->Find(picture);
    if (cached && !cached->image.isNull()) {
        // A very thin picture keeps a line of at least one pixel.
        QSize size = cached->image.size().scaled(box.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // A small picture is not blown up: 40 by 30 stays so in a box of 158 by 118, provided the
        // box stored with it fits as well.
        if (cached->image.width() <= box.width() && cached->image.height() <= box.height() &&
            cached->box.width() <= box.width() && cached->box.height() <= box.height())
            size = cached->image.size();
        const QRect target(box.left() + (box.width() - size.width()) / 2,
                           box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform, size != cached->image.size());
        painter->drawImage(target, cached->image);
    } else if (cached) {
        // A picture that cannot be read.
        painter->setPen(pal.color(QPalette::Mid));
        painter->drawRect(
            box.adjusted(box.width() / 4, box.height() / 4, -box.width() / 4, -box.height() / 4));
    }

    // QRect::bottom() is the last row inside the box, hence the 1 before the gap.
    const QRect captionRect(cell.left() + SelectionWidth, box.bottom() + 1 + CaptionGap,
                            cell.width() - 2 * SelectionWidth, option.fontMetrics.height());
    if (index.data(ThumbnailModel::YellowCaptionRole).toBool()) {
        painter->fillRect(captionRect, Qt::yellow);
        // Black whatever the palette, as a dark palette's light text would be hard to read on
        // yellow.
        painter->setPen(Qt::black);
    } else {
        painter->setPen(pal.color(QPalette::Text));
    }
    const QString caption = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                          Qt::ElideMiddle, captionRect.width());
    painter->drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine, caption);

    if (selected) {
        // The pen is centred on its path, so an inset of half its width (2 of 4 pixels) puts the
        // frame exactly into the margin around box and caption.
        QPen pen(pal.color(QPalette::Highlight), SelectionWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(
            cell.adjusted(SelectionWidth / 2, SelectionWidth / 2, -SelectionWidth / 2, -SelectionWidth / 2));
    } else {
        painter->setPen(pal.color(QPalette::Midlight));
        painter->setBrush(Qt::NoBrush);
        // A one pixel outline reaches one pixel past the rectangle's width and height, hence the
        // -1.
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    if (option.state & QStyle::State_HasFocus && m_view->hasFocus()) {
        painter->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
        painter->drawRect(cell.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}
