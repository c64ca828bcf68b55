#pragma once

#include "media/viewer/ZqEditableImage.h"

#include <QWidget>

#include <functional>

class ZqListingWorker;

// The viewer's picture: shown fitted to the widget, with a rectangular
// selection drawn with the mouse (the outside is dimmed) that can be cropped.
class ZqImageView : public QWidget {
    Q_OBJECT
public:
    enum class Fit {
        Fit,    // enlarged or shrunk to the widget, keeping the aspect
        Actual, // its own size, centred
        Shrink, // shrunk when larger than the widget, never enlarged
    };

    explicit ZqImageView(QWidget* parent = nullptr);

    // Reads a picture file, decoded at most at the size of the screen.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // The same on another thread: the picture is shown once read, then done
    // runs here with the outcome. A later load or Blank() supersedes it: it
    // is neither shown nor reported.
    void LoadFromFileAsync(const QString& path, std::function<void(bool ok, const QString& error)> done = {});
    bool IsLoading() const { return m_loading; }
    void Blank();
    ZqEditableImage& Picture() { return m_picture; }
    const ZqEditableImage& Picture() const { return m_picture; }

    void SetFit(Fit fit);
    Fit GetFit() const { return m_fit; }

    bool HasSelection() const { return !m_selection.isEmpty(); }
    // In pixels of the shown picture.
    QRect Selection() const { return m_selection; }
    void SetSelection(const QRect& rect);
    void ClearSelection();
    bool CropSelection(QString* error = nullptr);

    // Where the picture is painted inside the widget.
    QRect TargetRect() const;

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint ToImage(const QPoint& widgetPoint) const;
    QRect ToWidget(const QRect& imageRect) const;
    QSize DecodeBound() const;

    ZqEditableImage m_picture;
    Fit m_fit = Fit::Shrink;
    QRect m_selection;
    QPoint m_anchor;
    bool m_dragging = false;
    ZqListingWorker* m_reader;
    // Counts loads; a read that is not the latest is dropped.
    unsigned m_request = 0;
    bool m_loading = false;
};
