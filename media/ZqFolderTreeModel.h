#pragma once

#include <QFileSystemModel>

#include <functional>
#include <string>
#include <vector>

// The folder tree's model: the folders below the top media folder. Files
// dropped on a folder are handed to OnDropFiles (copy or move), which carries
// them and their companions over; the model itself never touches them.
class ZqFolderTreeModel : public QFileSystemModel {
    Q_OBJECT
public:
    explicit ZqFolderTreeModel(QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    std::function<void(Qt::DropAction action, const std::string& destination,
                       const std::vector<std::string>& files)>
        OnDropFiles;
};
