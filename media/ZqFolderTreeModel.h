#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QTimer;
class ZqListingWorker;

// The folder tree's model: the top media folder as its one top item and the
// folders below it, listed as they are expanded. Folder names are bytes: a
// name that is not UTF-8 is shown and handed back through ZqPathText, so it
// still names the same folder. Listed folders are read again every few
// seconds and on Refresh(), so folders made or removed elsewhere come and go.
// Files dropped on a folder are handed to OnDropFiles (copy or move), which
// carries them and their companions over; the model itself never touches them.
class ZqFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ZqFolderTreeModel(QObject* parent = nullptr);
    ~ZqFolderTreeModel() override;

    // Makes folder the one top item and gives its index.
    QModelIndex setRootPath(const QString& folder);
    // The item of a folder at or below the top folder (listing the folders
    // on the way), or an invalid index.
    QModelIndex index(const QString& path) const;
    using QAbstractItemModel::index;
    QString filePath(const QModelIndex& index) const;
    std::string FolderPath(const QModelIndex& index) const;
    // Names may be edited (a folder renamed in place) when not read-only.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Reads every listed folder again, on another thread; one read at a time
    // (what is asked for meanwhile follows it). Folders opened in the view
    // are listed on that thread too.
    void Refresh();
    bool IsRefreshing() const { return m_reading || m_refreshWanted || !m_toList.empty(); }
    // The names of the folders in a folder, sorted as shown. Called on the
    // re-reading thread too; tests slow it down.
    using Lister = std::function<std::vector<std::string>(const std::string& folder)>;
    void SetLister(Lister lister) { m_lister = std::move(lister); }
    static std::vector<std::string> ListSubfolders(const std::string& folder);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    std::function<void(Qt::DropAction action, const std::string& destination,
                       const std::vector<std::string>& files)>
        OnDropFiles;
    // A folder's name edited in the view: the rename is handed here (the
    // model itself then renames nothing) and the tree follows on a Refresh().
    std::function<void(const std::string& from, const std::string& to)> OnRenameFolder;

private:
    struct Node {
        std::string path;
        std::string name;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        bool listed = false;
        // Its listing is on its way from the other thread.
        bool pending = false;
    };

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    // Lists node's folders from names read for it.
    void List(Node* node, const std::vector<std::string>& names);
    // A folder's names read on a worker, waited for at most m_walkWaitMs:
    // none when its drive does not answer, which then holds the worker only.
    std::optional<std::vector<std::string>> ReadWithin(const std::string& folder) const;
    void RefreshNode(Node* node);
    // Brings node's items in line with names read for it.
    void Update(Node* node, const std::vector<std::string>& names);
    void ApplyReread(Node* node, const std::unordered_map<std::string, std::vector<std::string>>& read);
    // Starts the next read on the other thread when one is wanted and none runs.
    void ReadNext();

    std::unique_ptr<Node> m_top;
    bool m_readOnly = true;
    QTimer* m_poll = nullptr;
    Lister m_lister;
    int m_walkWaitMs = 300;
    ZqListingWorker* m_worker = nullptr;
    bool m_reading = false;
    bool m_refreshWanted = false;
    // Folders opened in the view, to be listed.
    std::vector<std::string> m_toList;
};
