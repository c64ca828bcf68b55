/*
 * Shows thumbnails in a scrolling grid and has only the pictures near the visible area decoded.
 * Painting, resizing and scrolling each schedule one deferred pass, which collects the rows
 * lacking a fitting cached picture and hands them to the loader. When a batch arrives, the visible
 * rows using those pictures are repainted, and that paint schedules the next pass. Item data lives
 * in the model, decoded images in the loader's cache, and the two meet through the picture path.
 * User input goes to optional callbacks, mostly after Qt's own handling.
 */
#include "media/ThumbnailView.h"

#include "media/ThumbnailDelegate.h"
#include "media/ThumbnailLoader.h"
#include "media/ThumbnailModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Thumbnails decoded beyond the last visible one.
constexpr int kLoadAhead = 20;

} // namespace

// A thread count of 0 or less picks the processor's ideal count held within 2 to 8, so 16 becomes
// 8 and 1 becomes 2.
ThumbnailView::ThumbnailView(QWidget* parent, int threads)
    : QListView(parent), m_model(new ThumbnailModel(this)), m_delegate(new ThumbnailDelegate(this)),
      m_loader(
          new ThumbnailLoader(threads > 0 ? threads : std::clamp(QThread::idealThreadCount(), 2, 8), this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // List mode lays the uniform cells out by arithmetic; icon mode places
    // every item in a spatial index, which for thousands costs the first paint.
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Must follow setMovement, because Static movement switches dragging off.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Without tracking, move events would arrive only while a button is held, and OnMouseMove
    // would miss plain hovering.
    setMouseTracking(true);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    connect(m_loader, &ThumbnailLoader::LoadedBatch, this, &ThumbnailView::PicturesLoaded);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailView::ScheduleRequests);
    UpdateGrid();
}

ThumbnailView::~ThumbnailView() = default;

// Waiting decodes are dropped, but the loader's cache survives, so pictures shown again later need
// no new decoding.
void ThumbnailView::Clear()
{
    m_loader->DropPending();
    m_model->Clear();
}

// Adds a blank item; the caller fills it through the setters using the returned index.
int ThumbnailView::AppendImage()
{
    return m_model->Append(ThumbnailModel::Item());
}

void ThumbnailView::BeginAppend()
{
    m_model->BeginAppend();
}

void ThumbnailView::EndAppend()
{
    m_model->EndAppend();
}

void ThumbnailView::SetImageFileName(int index, const QString& picture, qint64 time)
{
    if (!m_model->IsValid(index))
        return;
    ThumbnailModel::Item& item = m_model->Edit(index);
    item.picture = picture;
    item.pictureTime = time;
    m_model->Changed(index);
}

QString ThumbnailView::GetImageFileName(int index) const
{
    return m_model->IsValid(index) ? m_model->At(index).picture : QString();
}

void ThumbnailView::SetCaption(int index, const QString& caption, bool yellow)
{
    if (!m_model->IsValid(index))
        return;
    m_model->Edit(index).caption = caption;
    m_model->Edit(index).yellowCaption = yellow;
    m_model->Changed(index);
}

QString ThumbnailView::GetCaption(int index) const
{
    return m_model->IsValid(index) ? m_model->At(index).caption : QString();
}

bool ThumbnailView::HasYellowCaption(int index) const
{
    return m_model->IsValid(index) && m_model->At(index).yellowCaption;
}

// No change is signalled, since the tag is not among the data the model gives to views.
void ThumbnailView::SetImageTag(int index, void* tag)
{
    if (m_model->IsValid(index))
        m_model->Edit(index).tag = tag;
}

void* ThumbnailView::GetImageTag(int index) const
{
    return m_model->IsValid(index) ? m_model->At(index).tag : nullptr;
}

int ThumbnailView::GetImageCount() const
{
    return m_model->Count();
}

void ThumbnailView::UpdateImage(int index)
{
    m_model->Changed(index);
}

// Forgetting the cached picture is enough: the change signal repaints a visible item, and that
// paint schedules the new request.
void ThumbnailView::ReloadImage(int index)
{
    if (!m_model->IsValid(index))
        return;
    m_loader->Forget(m_model->At(index).picture);
    m_model->Changed(index);
}

// Later items move down by one index, so indexes held by callers shift.
void ThumbnailView::DeleteImage(int index)
{
    m_model->Remove(index);
}

void ThumbnailView::UnSelectImage(int index)
{
    if (m_model->IsValid(index))
        selectionModel()->select(m_model->index(index), QItemSelectionModel::Deselect);
}

// A row still waiting in an append batch has no model index yet and counts as unselected.
bool ThumbnailView::IsSelected(int index) const
{
    return m_model->IsValid(index) && selectionModel()->isSelected(m_model->index(index));
}

// This is the current item, which need not be selected: UnSelectImage, for one, leaves it current.
int ThumbnailView::SelectedImage() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ThumbnailView::SetSelectedItem(int index)
{
    if (!m_model->IsValid(index))
        return;
    selectionModel()->setCurrentIndex(m_model->index(index), QItemSelectionModel::ClearAndSelect);
}

// NoUpdate leaves the selection itself as it was.
void ThumbnailView::ClearCurrentItem()
{
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ThumbnailView::CenterSelected()
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid())
        scrollTo(current, QAbstractItemView::PositionAtCenter);
}

// Clears the current item along with the selection, unlike ClearCurrentItem.
void ThumbnailView::DeSelect()
{
    selectionModel()->clear();
}

void ThumbnailView::SelectAllItems()
{
    selectAll();
}

int ThumbnailView::ImageAtPos(QPoint viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

std::vector<int> ThumbnailView::GetMultiSelectedImages() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // Qt gives the selected indexes in no particular row order, so they are sorted to match the
    // display.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ThumbnailView::GetMultiSelectedImagesCount() const
{
    return int(selectionModel()->selectedIndexes().size());
}

void ThumbnailView::Sort(const std::function<int(int, int)>& compare)
{
    m_model->Sort(compare);
}

// Cells change size at once, but the decode box follows only the first time; later sizes reach it
// through ReloadAllImages. A request for 4 by 2 is raised to 8 by 5.
void ThumbnailView::SetThumbSize(int width, int height)
{
    m_thumb = QSize(std::max(8, width), std::max(5, height));
    if (m_decodeBox.isEmpty())
        m_decodeBox = m_thumb;
    UpdateGrid();
}

// The cache is not emptied: NeedsPicture decides which pictures are too small for the new box.
void ThumbnailView::ReloadAllImages()
{
    m_decodeBox = m_thumb;
    viewport()->update();
    ScheduleRequests();
}

void ThumbnailView::UpdateGrid()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    setGridSize(m_delegate->sizeHint(option, QModelIndex()));
}

// The lookup also marks the picture as recently used, which keeps pictures on screen from being
// the first evicted.
bool ThumbnailView::NeedsPicture(int row) const
{
    if (!m_model->IsValid(row))
        return false;
    const ThumbnailModel::Item& item = m_model->At(row);
    if (item.picture.isEmpty())
        return false;
    const ThumbnailLoader::Cached* cached = m_loader->Find(item.picture);
    if (!cached)
        return true;
    // A file that could not even be opened keeps its placeholder until the
    // folder says it changed; asking again would only fail again.
    if (cached->image.isNull() && cached->time == 0)
        return false;
    // A listed time of 0 means unknown, so it cannot prove the cached picture outdated.
    if (item.pictureTime != 0 && cached->time != item.pictureTime)
        return true;
    // Shrinking needs no new decode: a picture made for 160 by 120 still serves a box of 80 by 60.
    return cached->box.width() < m_decodeBox.width() && cached->box.height() < m_decodeBox.height();
}

bool ThumbnailView::PicturesPending() const
{
    if (m_listingPending || m_requestScheduled || m_loader->Busy() > 0)
        return true;
    // Rows can still lack a picture with no pass scheduled and the loader idle, so the visible
    // ones are checked as well.
    const auto [first, end] = VisibleRows();
    for (int row = first; row < end; ++row)
        if (NeedsPicture(row))
            return true;
    return false;
}

// However many paints and scroll steps occur in one event-loop turn, the flag lets only one pass
// through.
void ThumbnailView::ScheduleRequests()
{
    if (m_requestScheduled)
        return;
    m_requestScheduled = true;
    QTimer::singleShot(0, this, &ThumbnailView::RequestVisiblePictures);
}

// Returns a half-open range over announced rows. With 12 items, four to a line, cells 100 pixels
// tall, a scroll of 100 and a viewport 150 tall, halving stops at row 4 and the walk ends at 12,
// giving {4, 12}.
std::pair<int, int> ThumbnailView::VisibleRows() const
{
    const int count = m_model->rowCount();
    if (count == 0)
        return {0, 0};
    const QRect area = viewport()->rect();
    // Rows are laid out in order, so the first visible one is found by halving.
    int low = 0, high = count - 1;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (visualRect(m_model->index(mid)).bottom() < area.top())
            low = mid + 1;
        else
            high = mid;
    }
    int end = low;
    while (end < count && visualRect(m_model->index(end)).top() <= area.bottom())
        ++end;
    return {low, end};
}

void ThumbnailView::RequestVisiblePictures()
{
    // Cleared first, so that anything happening from here on can schedule another pass.
    m_requestScheduled = false;
    const auto [first, visibleEnd] = VisibleRows();
    QStringList wanted;
    // With rows 40 to 59 visible out of 200, rows 40 to 79 are checked, visible ones first, which
    // is also the decoding order.
    const int end = std::min(m_model->rowCount(), visibleEnd + kLoadAhead);
    for (int row = first; row < end; ++row)
        if (NeedsPicture(row))
            wanted.append(m_model->At(row).picture);
    // Several items may share one picture, which should be decoded once.
    wanted.removeDuplicates();
    // Sent even when empty, because the call replaces the waiting list and so drops rows that have
    // scrolled away.
    m_loader->Request(wanted, m_decodeBox);
}

void ThumbnailView::PicturesLoaded(const QStringList& paths)
{
    // Only what is on screen needs painting; the rest is drawn from the cache
    // when it scrolls into view.
    const auto [first, end] = VisibleRows();
    if (first >= end)
        return;
    const QSet<QString> arrived(paths.begin(), paths.end());
    // Every visible row is compared, since one arrived picture can belong to several items.
    for (int row = first; row < end; ++row)
        if (arrived.contains(m_model->At(row).picture))
            update(m_model->index(row));
}

void ThumbnailView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    ScheduleRequests();
}

void ThumbnailView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    ScheduleRequests();
}

// Qt handles the press first, so the callback sees the selection already updated.
void ThumbnailView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(event);
}

void ThumbnailView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    if (OnMouseMove)
        OnMouseMove(event);
}

void ThumbnailView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (OnDblClick && event->button() == Qt::LeftButton)
        OnDblClick();
}

// A callback returning true consumes the key. Otherwise Qt moves the current item, and
// OnImageSelect runs only if the key really changed it.
void ThumbnailView::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown && OnKeyDown(event))
        return;
    const int before = SelectedImage();
    QListView::keyPressEvent(event);
    const int after = SelectedImage();
    if (after != before && after >= 0 && OnImageSelect)
        OnImageSelect(after);
}

// A set callback replaces Qt's own drag entirely.
void ThumbnailView::startDrag(Qt::DropActions supportedActions)
{
    if (OnStartDrag)
        OnStartDrag();
    else
        QListView::startDrag(supportedActions);
}
