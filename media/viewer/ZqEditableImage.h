#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// A picture file as the viewer shows and edits it. It is decoded only as large
// as it is shown (a 50-megapixel photo costs a screenful, not a gigabyte);
// crops are kept as a rectangle of the file's own pixels, and the full
// resolution is read again only when the edited picture is saved.
class ZqEditableImage {
public:
    // Memory one decode may take, in megabytes.
    static constexpr int DisplayAllocationLimitMB = 256;
    static constexpr int FullAllocationLimitMB = 1024;

    // Reads path decoded to fit within bound (never enlarged); an invalid
    // bound decodes the whole picture. False (and an empty picture) when the
    // file is not a readable picture.
    bool Load(const QString& path, QSize bound, QString* error = nullptr);
    void Clear();

    bool IsNull() const { return m_display.isNull(); }
    const QImage& Display() const { return m_display; }
    const QString& SourcePath() const { return m_path; }
    // The part of the file's picture that is shown, in its own pixels (after
    // its stored orientation is applied).
    QRect SourceRect() const { return m_sourceRect; }
    QSize SourceSize() const { return m_sourceSize; }
    bool IsCropped() const { return m_sourceRect.size() != m_sourceSize; }

    // The file's pixels under a rectangle of the shown picture.
    QRect SourceRectOf(const QRect& displayRect) const;
    // Crops to a rectangle of the shown picture; false when nothing of the
    // picture lies in it or the file cannot be read again.
    bool Crop(const QRect& displayRect, QString* error = nullptr);
    // The edited picture at the file's full resolution.
    QImage FullResolution(QString* error = nullptr) const;

private:
    QImage Decode(const QRect& sourceRect, QSize bound, int limitMB, QString* error) const;

    QString m_path;
    QSize m_bound;
    QSize m_sourceSize;
    QRect m_sourceRect;
    QImage m_display;
};
