// The picture decoders of the thumbnails and the viewer, on truncated and
// corrupted JPEG, PNG and BMP files: a picture comes back within its box or
// not at all. The file's name follows its first bytes, as a real folder's would.

#include "media/ThumbnailDecoder.h"
#include "media/viewer/ZqEditableImage.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const char* extensionFor(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG"))
        return ".png";
    if (bytes.starts_with("BM"))
        return ".bmp";
    return ".jpg";
}

} // namespace

ORVANTA_FUZZ_TARGET(picture_decoder)
{
    orvanta::fuzz::EnsureQtApplication();
    const std::string path = orvanta::fuzz::ScratchFile(std::string("picture") + extensionFor(input), input);

    const QSize box(160, 120);
    const QImage thumbnail = ThumbnailDecoder::Decode(path, box);
    FUZZ_CHECK(thumbnail.isNull() || (thumbnail.width() <= box.width() && thumbnail.height() <= box.height()),
               "a thumbnail larger than its box");

    const QSize bound(640, 480);
    ZqEditableImage image;
    QString error;
    if (!image.Load(QString::fromStdString(path), bound, &error)) {
        FUZZ_CHECK(image.IsNull(), "a failed load kept a picture");
        return;
    }
    FUZZ_CHECK(image.Display().width() <= bound.width() && image.Display().height() <= bound.height(),
               "a shown picture larger than its bound");
    const QRect middle(image.Display().width() / 4, image.Display().height() / 4,
                       std::max(1, image.Display().width() / 2), std::max(1, image.Display().height() / 2));
    if (image.Crop(middle, &error)) {
        FUZZ_CHECK(QRect(QPoint(0, 0), image.SourceSize()).contains(image.SourceRect()),
                   "a crop outside the picture");
        FUZZ_CHECK(image.Display().width() <= bound.width() && image.Display().height() <= bound.height(),
                   "a cropped picture larger than its bound");
    }
}
