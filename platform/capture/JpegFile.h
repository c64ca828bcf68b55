#pragma once

#include <QImage>
#include <QString>

namespace orvanta::capture {

// JPEG encoding and writing of captured frames. Both write to a temporary file
// in the target folder first and rename it into place.
class JpegFile {
public:
    static bool encode(const QImage& image, QByteArray& out, int quality = 90);
    // Writes path, replacing an existing file. On failure the old file is
    // untouched and error (when given) says why.
    static bool writeReplacing(const QString& path, const QImage& image, QString* error = nullptr);
    // Writes folder/prefix + counter (at least minDigits digits) + ".jpg" with
    // the first counter from `counter` on whose name is free; never replaces
    // a file. Returns the name written (empty on failure, and error says
    // why); counter ends past it.
    static QString writeNumbered(const QString& folder, const QString& prefix, int minDigits, int& counter,
                                 const QImage& image, QString* error = nullptr);
};

} // namespace orvanta::capture
