#pragma once

#include <QImage>
#include <QString>

// Writes a picture in the format its extension names, replacing the file
// atomically: a failed write leaves the old file as it was.
class ZqPictureWriter {
public:
    static constexpr int JpegQuality = 90;
    static bool Write(const QImage& picture, const QString& path, QString* error = nullptr);
};
