#pragma once

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <vector>

// The items of the thumbnail view: a picture file, a caption, a caption
// colour and an opaque tag (the strip's listing entry).
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PictureRole = Qt::UserRole + 1, PictureTimeRole, YellowCaptionRole };

    struct Item {
        QString picture;
        // Last-write time of the picture as listed (0: not known).
        qint64 pictureTime = 0;
        QString caption;
        bool yellowCaption = false;
        void* tag = nullptr;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Clear();
    int Append(const Item& item);
    // Rows appended between these two are announced to the views as one
    // insertion at the end (a folder of thousands fills in one step).
    void BeginAppend() { ++m_appending; }
    void EndAppend();
    void Remove(int row);
    // Every row, those still waiting to be announced included.
    int Count() const { return int(m_items.size()); }
    bool IsValid(int row) const { return row >= 0 && row < int(m_items.size()); }
    const Item& At(int row) const { return m_items[std::size_t(row)]; }
    Item& Edit(int row) { return m_items[std::size_t(row)]; }
    void Changed(int row);
    // Rows whose picture is path.
    std::vector<int> RowsOfPicture(const QString& path) const;
    // Stable sort by compare(a, b) < 0 on the rows as they are before the
    // sort; selection and current item follow their items.
    void Sort(const std::function<int(int, int)>& compare);

private:
    void Announce();

    std::vector<Item> m_items;
    // Rows the views know of: the first m_announced items.
    int m_announced = 0;
    int m_appending = 0;
};
