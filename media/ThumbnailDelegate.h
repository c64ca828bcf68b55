#pragma once

#include <QStyledItemDelegate>

class ThumbnailView;

// Paints one thumbnail: the picture centred in its box, the caption below it
// (yellow background for images), a thick frame around selected items.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ThumbnailDelegate(ThumbnailView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int SelectionWidth = 4;
    static constexpr int CaptionGap = 4;

private:
    ThumbnailView* m_view;
};
