/*
 * Keeps a tree of folder nodes in step with the disk and offers it to Qt's views, whose indexes
 * carry raw Node pointers. Expanding a folder queues its path through fetchMore(), and the poll
 * timer or Refresh() asks for the listed folders again. ReadNext() sends these paths to the worker
 * as one batch, and ApplyReread() merges the names that come back through Update(). Looking up a
 * path with index() takes a shorter way and waits briefly for folders not yet listed. Nodes are
 * changed only by the delivered result or by direct calls, not by the reading code, so the tree
 * needs no lock.
 */
#include "media/ZqFolderTreeModel.h"

#include "foundation/ZqDriveWait.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqFolderListing.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ZqListingWorker.h"

#include <QApplication>
#include <QIcon>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// A tick during a running read merely sets a flag in Refresh(), so a slow drive does not pile up
// reads.
constexpr int kPollMs = 3000;

// The style reads the folder picture anew on every call, and the tree asks
// for it for every row it measures or paints: it is looked up once, and
// kept as long as the application.
QIcon FolderIcon()
{
    struct Holder : QObject {
        QIcon icon;
    };
    // The holder is a child of the application and is destroyed with it. The QPointer then turns
    // null, so the icon does not outlive the application and a later one gets its own.
    static QPointer<Holder> holder;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return {};
    if (!holder) {
        holder = new Holder;
        holder->setParent(app);
        holder->icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    }
    return holder->icon;
}

// Folders as people look for them: letters without regard to case, then bytes.
bool Before(const std::string& a, const std::string& b)
{
    const int c = ZqPathToQString(a).compare(ZqPathToQString(b), Qt::CaseInsensitive);
    // The byte comparison makes names that differ only in case distinct: "Abc" sorts before "abc".
    // Without it the binary search in Update() would take one for the other and keep a folder that
    // is gone.
    return c != 0 ? c < 0 : a < b;
}

} // namespace

// Uses no member of the model, so it can run on the worker as well as on the calling thread. Names
// starting with a dot are left out.
std::vector<std::string> ZqFolderTreeModel::ListSubfolders(const std::string& folder)
{
    std::vector<std::string> names;
    // Files are refused by name, which costs no look at them.
    for (const ZqFolderItem& item : ZqListFolder(folder, false, [](const std::string&) { return false; }))
        if (item.isFolder && !item.name.starts_with('.'))
            names.push_back(item.name);
    std::sort(names.begin(), names.end(), Before);
    return names;
}


ZqFolderTreeModel::ZqFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_poll(new QTimer(this)), m_lister(&ZqFolderTreeModel::ListSubfolders),
      m_worker(new ZqListingWorker(this))
{
    // The timer is only set up here; setRootPath() starts it once there is a folder to watch.
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &ZqFolderTreeModel::Refresh);
}

ZqFolderTreeModel::~ZqFolderTreeModel() = default;

QModelIndex ZqFolderTreeModel::setRootPath(const QString& folder)
{
    std::string path = ZqPathFromQString(folder);
    // "/media/" and "/media" must give the same path for the comparisons to hold; the size check
    // keeps "/" itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The same top folder again keeps its nodes, so the view is not reset and does not lose what
    // was expanded.
    if (m_top && m_top->path == path)
        return createIndex(0, 0, m_top.get());
    // Resetting m_top frees the whole tree, which must happen between the two reset calls because
    // indexes held by views point into it. A read still under way does no harm: its result is
    // matched by path, not by pointer.
    beginResetModel();
    m_top.reset();
    if (!path.empty()) {
        m_top = std::make_unique<Node>();
        m_top->path = path;
        const std::size_t slash = path.rfind('/');
        m_top->name = slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
    }
    endResetModel();
    if (!m_top) {
        m_poll->stop();
        return {};
    }
    m_poll->start();
    return createIndex(0, 0, m_top.get());
}

QModelIndex ZqFolderTreeModel::index(const QString& path) const
{
    if (!m_top)
        return {};
    std::string wanted = ZqPathFromQString(path);
    while (wanted.size() > 1 && wanted.back() == '/')
        wanted.pop_back();
    const std::string& top = m_top->path;
    // The slash belongs to the test: without it "/media2" would pass as lying below "/media".
    if (wanted != top && !wanted.starts_with(top == "/" ? top : top + "/"))
        return {};
    // The lookup is const for callers, yet it may list folders on its way and so emit row
    // insertions and removals.
    auto* self = const_cast<ZqFolderTreeModel*>(this);
    Node* node = m_top.get();
    std::size_t at = top.size();
    // Goes down one name per round. With the top "/m" and "/m/a/b" wanted, at starts at 2, skips
    // the slash and reads "a", then "b". Below "/" there is no slash left to skip, hence the
    // check.
    while (node->path != wanted) {
        if (wanted[at] == '/')
            ++at;
        const std::size_t end = wanted.find('/', at);
        const std::string name = wanted.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? wanted.size() : end;
        const auto find = [&] {
            return std::find_if(node->children.begin(), node->children.end(),
                                [&](const std::unique_ptr<Node>& c) { return c->name == name; });
        };
        // Remembered before listing, so a folder read just now is not read a second time below.
        // One whose listing is still pending counts as listed without children and takes that
        // second read.
        const bool wasListed = node->listed;
        if (!wasListed) {
            const auto names = ReadWithin(node->path);
            if (!names) {
                // Listed as a folder opened in the view, once its drive answers.
                self->fetchMore(IndexOf(node));
                // The caller gets an invalid index for now and has to ask again after the listing
                // has arrived.
                return {};
            }
            self->List(node, *names);
        }
        auto found = find();
        // Made since the last re-read: this one folder is read now.
        if (found == node->children.end() && wasListed) {
            const auto names = ReadWithin(node->path);
            if (!names)
                return {};
            self->Update(node, *names);
            found = find();
        }
        if (found == node->children.end())
            return {};
        node = found->get();
    }
    return IndexOf(node);
}

QString ZqFolderTreeModel::filePath(const QModelIndex& index) const
{
    return ZqPathToQString(FolderPath(index));
}

std::string ZqFolderTreeModel::FolderPath(const QModelIndex& index) const
{
    const Node* node = NodeOf(index);
    return node ? node->path : std::string();
}

void ZqFolderTreeModel::Refresh()
{
    if (!m_top)
        return;
    // A flag rather than a count: several requests made during one read lead to a single further
    // read.
    m_refreshWanted = true;
    ReadNext();
}

void ZqFolderTreeModel::ReadNext()
{
    if (m_reading || !m_top || (!m_refreshWanted && m_toList.empty()))
        return;
    std::vector<std::string> paths = std::exchange(m_toList, {});
    if (std::exchange(m_refreshWanted, false)) {
        // The paths are collected here, before the worker starts, so that it works on copied
        // strings and not on nodes. Pending folders are passed over because their paths already
        // came from m_toList.
        std::vector<const Node*> open{m_top.get()};
        while (!open.empty()) {
            const Node* node = open.back();
            open.pop_back();
            if (!node->listed || node->pending)
                continue;
            paths.push_back(node->path);
            for (const auto& child : node->children)
                open.push_back(child.get());
        }
    }
    m_reading = true;
    // The lister is copied, so SetLister() does not disturb a read in progress. The returned
    // function changes nodes and m_reading without a lock and therefore has to run on the model's
    // own thread.
    m_worker->Post([this, paths = std::move(paths), lister = m_lister]() -> ZqListingWorker::Delivery {
        auto read = std::make_shared<std::unordered_map<std::string, std::vector<std::string>>>();
        for (const std::string& path : paths)
            (*read)[path] = lister(path);
        return [this, read] {
            // Must be cleared before ReadNext(), which would otherwise return at once and leave
            // queued folders waiting.
            m_reading = false;
            if (m_top)
                ApplyReread(m_top.get(), *read);
            ReadNext();
        };
    });
}

void ZqFolderTreeModel::ApplyReread(Node* node,
                                    const std::unordered_map<std::string, std::vector<std::string>>& read)
{
    if (!node->listed)
        return;
    // Folders absent from the batch keep their children. The node is updated before going down, so
    // removed children are not visited, and new ones return at once because they are not listed.
    if (const auto found = read.find(node->path); found != read.end()) {
        node->pending = false;
        Update(node, found->second);
    }
    for (const auto& child : node->children)
        ApplyReread(child.get(), read);
}

ZqFolderTreeModel::Node* ZqFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ZqFolderTreeModel::IndexOf(const Node* node) const
{
    if (!node)
        return {};
    if (!node->parent)
        return createIndex(0, 0, const_cast<Node*>(node));
    // Nodes do not store their row, so inserting or removing a sibling needs no renumbering; the
    // price is this search.
    const auto& siblings = node->parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [node](const std::unique_ptr<Node>& c) { return c.get() == node; });
    return createIndex(int(it - siblings.begin()), 0, const_cast<Node*>(node));
}

std::optional<std::vector<std::string>> ZqFolderTreeModel::ReadWithin(const std::string& folder) const
{
    // Shared with the worker, which may still be writing after the wait has run out and this
    // function has returned. No value means no answer in time, while an empty list is a folder
    // without subfolders.
    auto names = std::make_shared<std::vector<std::string>>();
    if (!ZqRunOnDrive(folder, m_walkWaitMs, [names, folder, lister = m_lister] { *names = lister(folder); }))
        return std::nullopt;
    return std::move(*names);
}

void ZqFolderTreeModel::List(Node* node, const std::vector<std::string>& names)
{
    if (node->listed)
        return;
    // Set before the empty case returns, so a folder without subfolders is not fetched again and
    // again.
    node->listed = true;
    if (names.empty())
        return;
    // The last row is inclusive: three names announce rows 0 to 2. An empty list would announce 0
    // to -1, which is why it returned above.
    beginInsertRows(IndexOf(node), 0, int(names.size()) - 1);
    for (const std::string& name : names) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->path = ZqJoinPath(node->path, name);
        child->parent = node;
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

void ZqFolderTreeModel::RefreshNode(Node* node)
{
    if (!node->listed)
        return;
    // Reads on the calling thread, unlike Refresh(), so the tree already shows the change when
    // this returns.
    Update(node, m_lister(node->path));
    for (const auto& child : node->children)
        RefreshNode(child.get());
}

void ZqFolderTreeModel::Update(Node* node, const std::vector<std::string>& names)
{
    auto& children = node->children;
    // Nothing changed, the common case: no index and no comparison as shown.
    if (std::equal(children.begin(), children.end(), names.begin(), names.end(),
                   [](const std::unique_ptr<Node>& child, const std::string& name) { return child->name == name; }))
        return;
    const QModelIndex parent = IndexOf(node);
    // Runs from the bottom up, so a removal does not shift the rows still to be checked. The
    // search needs names sorted by Before(), a rule that a lister set from outside has to keep
    // too.
    for (int row = int(children.size()) - 1; row >= 0; --row) {
        if (std::binary_search(names.begin(), names.end(), children[std::size_t(row)]->name, Before))
            continue;
        beginRemoveRows(parent, row, row);
        children.erase(children.begin() + row);
        endRemoveRows();
    }
    // What is left has the same order as names, so a mismatch means a new folder at this row. From
    // a, c, d to a, b, d: c is removed, then b is inserted at row 1 and d matches at row 2. Nodes
    // that stay keep their address and their own children, which existing indexes rely on.
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (row < children.size() && children[row]->name == names[row])
            continue;
        beginInsertRows(parent, int(row), int(row));
        auto child = std::make_unique<Node>();
        child->name = names[row];
        child->path = ZqJoinPath(node->path, names[row]);
        child->parent = node;
        children.insert(children.begin() + std::ptrdiff_t(row), std::move(child));
        endInsertRows();
    }
}

QModelIndex ZqFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return m_top && row == 0 ? createIndex(0, 0, m_top.get()) : QModelIndex();
    const Node* node = NodeOf(parent);
    if (std::size_t(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex ZqFolderTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = NodeOf(child);
    return node ? IndexOf(node->parent) : QModelIndex();
}

int ZqFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_top ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    return int(NodeOf(parent)->children.size());
}

int ZqFolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// Can be true while rowCount() is still 0: the view then offers to expand the folder, and doing so
// leads to fetchMore().
bool ZqFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return bool(m_top);
    const Node* node = NodeOf(parent);
    // Until a folder is opened (and listed) it may have folders below it.
    return !node->listed || node->pending || !node->children.empty();
}

bool ZqFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = NodeOf(parent);
    return node && !node->listed;
}

void ZqFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    Node* node = NodeOf(parent);
    if (!node || node->listed)
        return;
    // Opened in the view: listed on the other thread, a slow mount never
    // holding the window.
    node->listed = true;
    // With listed already set, canFetchMore() turns false and the folder is not queued twice;
    // ApplyReread() also requires it before accepting the names. The pending flag keeps
    // hasChildren() true until they arrive.
    node->pending = true;
    m_toList.push_back(node->path);
    ReadNext();
}

QVariant ZqFolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return ZqPathToQString(node->name);
    case Qt::ToolTipRole:
        return ZqPathToQString(node->path);
    case Qt::DecorationRole:
        return FolderIcon();
    default:
        return {};
    }
}

bool ZqFolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* node = NodeOf(index);
    // The top folder has no parent node and cannot be renamed here.
    if (m_readOnly || role != Qt::EditRole || !node || !node->parent)
        return false;
    const std::string name = ZqPathFromQString(value.toString());
    if (name == node->name)
        return true;
    // A slash would turn the rename into a move to another folder, and "." and ".." name existing
    // folders.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    const std::string to = ZqJoinPath(node->parent->path, name);
    if (OnRenameFolder) {
        OnRenameFolder(node->path, to);
        // True means the request was handed over; the node keeps its old name until a later read.
        return true;
    }
    if (!ZqRenameNoReplace(node->path, to))
        return false;
    // The update sees a rename as one folder gone and another new, so node is destroyed here and
    // must not be used afterwards. The new node starts out unlisted.
    RefreshNode(node->parent);
    return true;
}

Qt::ItemFlags ZqFolderTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (!m_readOnly && NodeOf(index)->parent)
        f |= Qt::ItemIsEditable;
    return f;
}

Qt::DropActions ZqFolderTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList ZqFolderTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

bool ZqFolderTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                        const QModelIndex& parent) const
{
    // A drop on the empty area has no valid parent and is refused. The row and column are ignored,
    // so a drop between two folders goes to the folder that holds them.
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
    // URLs that are not local files were passed over; if none remain, the drop is refused instead
    // of calling the hook with an empty list.
    if (files.empty())
        return false;
    OnDropFiles(action, FolderPath(parent), files);
    return true;
}
