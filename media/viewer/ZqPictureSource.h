#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// A picture file opened for QImageReader: only a regular file (a pipe or a
// device would block the reader), named by its bytes (a name need not be
// UTF-8). A JPEG is read without the metadata nobody here shows (comments,
// XMP and maker blocks): the decoder would keep every byte of them, so a
// file carrying megabytes of them costs what the bare picture costs. What
// decoding needs stays: the tables, the frame, the Exif block (orientation),
// the colour profile and the Adobe colour marker.
class ZqPictureSource : public QIODevice {
public:
    // Colour profiles above this size are left out as well.
    static constexpr qint64 MaxProfileBytes = 4 * 1024 * 1024;

    ZqPictureSource() = default;
    ~ZqPictureSource() override;

    bool Open(const QString& path, QString* error = nullptr);
    // Bytes of the file that are not passed on.
    qint64 SkippedBytes() const { return m_skipped; }

    qint64 size() const override;
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void SkipJpegMetadata();

    QFile m_file;
    // The start of the file as passed on, then the file from m_restAt on.
    QByteArray m_head;
    qint64 m_restAt = 0;
    qint64 m_skipped = 0;
};
