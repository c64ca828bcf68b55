/*
 * Stores the thumbnail items in a vector and shows Qt views only its first m_announced rows.
 * Outside a BeginAppend/EndAppend pair, Append announces its row at once; inside one, rows wait
 * until Announce publishes them as a single insertion. Every change to announced rows is bracketed
 * by the matching model signals, so selections and persistent indexes stay aligned with their
 * items.
 */
#include "media/ThumbnailModel.h"

#include <algorithm>
#include <numeric>

// A valid parent gets 0 because the list is flat.
int ThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_announced;
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_announced || !IsValid(index.row()))
        return QVariant();
    const Item& item = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.caption;
    case PictureRole:
        return item.picture;
    case PictureTimeRole:
        return item.pictureTime;
    case YellowCaptionRole:
        return item.yellowCaption;
    default:
        return QVariant();
    }
}

Qt::ItemFlags ThumbnailModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// An open BeginAppend stays open, so later appends still wait for EndAppend.
void ThumbnailModel::Clear()
{
    beginResetModel();
    m_items.clear();
    m_announced = 0;
    endResetModel();
}

// The returned row is usable through At and Edit even while it waits unannounced.
int ThumbnailModel::Append(const Item& item)
{
    const int row = int(m_items.size());
    if (m_appending > 0) {
        m_items.push_back(item);
        return row;
    }
    Announce();
    beginInsertRows(QModelIndex(), row, row);
    m_items.push_back(item);
    m_announced = int(m_items.size());
    endInsertRows();
    return row;
}

// Pairs may nest: only the outermost call announces, and a surplus call does nothing.
void ThumbnailModel::EndAppend()
{
    if (m_appending > 0 && --m_appending == 0)
        Announce();
}

void ThumbnailModel::Announce()
{
    const int count = int(m_items.size());
    if (m_announced >= count)
        return;
    // Waiting rows are invisible to the views (rowCount, data) until now.
    beginInsertRows(QModelIndex(), m_announced, count - 1);
    // With 100 rows announced and 350 stored, rows 100 to 349 are inserted in one go.
    m_announced = count;
    endInsertRows();
}

void ThumbnailModel::Remove(int row)
{
    if (!IsValid(row))
        return;
    // The views never heard of a waiting row, so removing it must not signal them.
    if (row >= m_announced) {
        m_items.erase(m_items.begin() + row);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_items.erase(m_items.begin() + row);
    --m_announced;
    endRemoveRows();
}

void ThumbnailModel::Changed(int row)
{
    if (IsValid(row) && row < m_announced)
        Q_EMIT dataChanged(index(row), index(row));
}

std::vector<int> ThumbnailModel::RowsOfPicture(const QString& path) const
{
    std::vector<int> rows;
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items[std::size_t(i)].picture == path)
            rows.push_back(i);
    return rows;
}

void ThumbnailModel::Sort(const std::function<int(int, int)>& compare)
{
    // Waiting rows must be announced first, or sorting could mix them into the prefix the views
    // know.
    Announce();
    std::vector<int> order(m_items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    // The row numbers are distinct, so ascending order means nothing moved and the views need no
    // new layout.
    if (std::is_sorted(order.begin(), order.end()))
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    for (int newRow = 0; newRow < int(order.size()); ++newRow) {
        // The inverse mapping: order {2, 0, 1} gives newRowOf {1, 2, 0}, so old row 0 is now row
        // 1.
        newRowOf[std::size_t(order[std::size_t(newRow)])] = newRow;
        sorted.push_back(std::move(m_items[std::size_t(order[std::size_t(newRow)])]));
    }
    m_items = std::move(sorted);
    QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from)
        to.append(old.isValid() && old.row() < int(newRowOf.size()) ? index(newRowOf[std::size_t(old.row())])
                                                                    : QModelIndex());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
