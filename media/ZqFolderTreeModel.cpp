#include "media/ZqFolderTreeModel.h"

#include "foundation/qt/ZqPathText.h"

#include <QMimeData>
#include <QUrl>

ZqFolderTreeModel::ZqFolderTreeModel(QObject* parent) : QFileSystemModel(parent)
{
    setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    setReadOnly(true);
}

Qt::ItemFlags ZqFolderTreeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QFileSystemModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsDropEnabled;
    return f;
}

Qt::DropActions ZqFolderTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool ZqFolderTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                        const QModelIndex& parent) const
{
    return parent.isValid() && data && data->hasUrls() &&
           (action == Qt::CopyAction || action == Qt::MoveAction);
}

bool ZqFolderTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !OnDropFiles)
        return false;
    std::vector<std::string> files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(ZqPathFromFileUrl(url));
    if (files.empty())
        return false;
    OnDropFiles(action, filePath(parent).toStdString(), files);
    return true;
}
