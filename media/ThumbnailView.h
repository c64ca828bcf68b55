#pragma once

#include <QListView>
#include <QSize>

#include <functional>
#include <utility>
#include <vector>

class ThumbnailLoader;
class ThumbnailModel;
class ThumbnailDelegate;

// The thumbnail view: indexed items with a picture, a caption (yellow for
// images), a tag per item, multi-selection and a current item. Pictures are
// decoded by a worker pool, the visible ones first.
class ThumbnailView : public QListView {
    Q_OBJECT
public:
    explicit ThumbnailView(QWidget* parent = nullptr, int threads = 0);
    ~ThumbnailView() override;

    ThumbnailModel* Model() const { return m_model; }
    ThumbnailLoader* Loader() const { return m_loader; }

    void Clear();
    int AppendImage();
    // Items appended between these two reach the view as one insertion.
    void BeginAppend();
    void EndAppend();
    // The picture of an item; time is its last-write time when known (0 not).
    void SetImageFileName(int index, const QString& picture, qint64 time = 0);
    QString GetImageFileName(int index) const;
    void SetCaption(int index, const QString& caption, bool yellow);
    QString GetCaption(int index) const;
    bool HasYellowCaption(int index) const;
    void SetImageTag(int index, void* tag);
    void* GetImageTag(int index) const;
    int GetImageCount() const;
    void UpdateImage(int index);
    // Drops the cached picture and loads it again.
    void ReloadImage(int index);
    void DeleteImage(int index);
    void UnSelectImage(int index);
    bool IsSelected(int index) const;
    // The current item (-1 none); setting one selects it alone.
    int SelectedImage() const;
    void SetSelectedItem(int index);
    void ClearCurrentItem();
    void CenterSelected();
    void DeSelect();
    void SelectAllItems();
    int ImageAtPos(QPoint viewportPos) const;
    // Selected item indexes in view order.
    std::vector<int> GetMultiSelectedImages() const;
    int GetMultiSelectedImagesCount() const;
    // Stable sort of the items by compare(a, b) < 0 on indexes.
    void Sort(const std::function<int(int, int)>& compare);

    void SetThumbSize(int width, int height);
    int ThumbWidth() const { return m_thumb.width(); }
    int ThumbHeight() const { return m_thumb.height(); }
    void SetGridColumns(int columns) { m_columns = columns; }
    int GridColumns() const { return m_columns; }
    int HorizontalBorder() const { return 4; }
    // Drops every cached picture and loads the visible ones at the present size.
    void ReloadAllImages();
    // Pictures are wanted at this size from now on.
    QSize DecodeBox() const { return m_decodeBox; }

    // Events handed to the main window. A key hook returning true consumed the key.
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void()> OnDblClick;
    std::function<bool(QKeyEvent*)> OnKeyDown;
    std::function<void(int)> OnImageSelect;
    std::function<void()> OnStartDrag;

    // The item's picture is missing, outdated or smaller than wanted.
    bool NeedsPicture(int row) const;
    // Pictures are being made, or a visible item still waits for its own, or
    // the items themselves are still being listed.
    bool PicturesPending() const;
    void SetListingPending(bool pending) { m_listingPending = pending; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PicturesLoaded(const QStringList& paths);
    // The rows from the first visible one to the one after the last.
    std::pair<int, int> VisibleRows() const;
    void UpdateGrid();
    void ScheduleRequests();
    void RequestVisiblePictures();

    ThumbnailModel* m_model;
    ThumbnailDelegate* m_delegate;
    ThumbnailLoader* m_loader;
    QSize m_thumb{190, 118};
    QSize m_decodeBox;
    int m_columns = 1;
    bool m_requestScheduled = false;
    bool m_listingPending = false;
};
