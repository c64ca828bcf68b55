#include "media/ThumbnailDecoder.h"

#include "foundation/Zqutils_win.h"

#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace {

// A regular file, opened without blocking (never waiting on a pipe or a
// device); -1 for anything else. The decoders read from it as they go, so a
// big file never sits in memory whole.
int openRegularFile(const std::string& path, ThumbnailDecoder::Stamp& stamp)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    // Stamped even when refused: an empty file refused at this time is not
    // worth another try until it changes.
    stamp.time = ZqFileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    stamp.size = st.st_size;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > ThumbnailDecoder::MaxFileBytes) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int)
{
}

// JPEG with DCT scaling straight into 32-bit pixels; null on any trouble (the
// caller then tries the generic reader, which handles CMYK and the like).
QImage decodeJpegStream(std::FILE* file, QSize box)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = jpegFail;
    error.mgr.emit_message = jpegQuiet;
    // Only plain data lives across the jump: the picture is a raw pointer.
    QImage* volatile out = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        delete out;
        return QImage();
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = long(ThumbnailDecoder::MaxDecoderMemory);
    jpeg_stdio_src(&info, file);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        std::int64_t(info.image_width) * info.image_height > ThumbnailDecoder::MaxPixels ||
        (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE &&
         info.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    const QSize fit = ThumbnailDecoder::FitSize(QSize(int(info.image_width), int(info.image_height)), box);
    unsigned denom = 8;
    while (denom > 1 && ((info.image_width + denom - 1) / denom < unsigned(fit.width()) ||
                         (info.image_height + denom - 1) / denom < unsigned(fit.height())))
        denom /= 2;
    info.scale_num = 1;
    info.scale_denom = denom;
    info.out_color_space = JCS_EXT_BGRX;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = denom == 1 ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    out = new QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out->isNull()) {
        jpeg_destroy_decompress(&info);
        delete out;
        return QImage();
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    QImage image = std::move(*out);
    delete out;
    return image;
}

QImage decodeJpeg(int fd, QSize box)
{
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* const file = own < 0 ? nullptr : ::fdopen(own, "rb");
    if (!file) {
        if (own >= 0)
            ::close(own);
        return QImage();
    }
    QImage image = decodeJpegStream(file, box);
    std::fclose(file);
    return image;
}

QImage decodeGeneric(int fd, QSize box)
{
    QFile device;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return QImage();
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (std::int64_t(size.width()) * size.height() > ThumbnailDecoder::MaxPixels)
            return QImage();
        if (reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(ThumbnailDecoder::FitSize(size, box));
    }
    return reader.read();
}

bool looksLikeJpeg(int fd)
{
    unsigned char head[4] = {};
    return ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && head[0] == 0xFF && head[1] == 0xD8 &&
           head[2] == 0xFF;
}

} // namespace

QSize ThumbnailDecoder::FitSize(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return QSize(1, 1);
    QSize fit = picture.scaled(box, Qt::KeepAspectRatio);
    return fit.expandedTo(QSize(1, 1));
}

QImage ThumbnailDecoder::Decode(const std::string& path, QSize box, Stamp* stamp)
{
    static const bool limited = [] {
        QImageReader::setAllocationLimit(int(MaxDecoderMemory / (1024 * 1024)));
        return true;
    }();
    (void)limited;
    Stamp seen;
    const int fd = openRegularFile(path, seen);
    if (stamp)
        *stamp = seen;
    if (fd < 0)
        return QImage();
    QImage image;
    if (looksLikeJpeg(fd))
        image = decodeJpeg(fd, box);
    if (image.isNull())
        image = decodeGeneric(fd, box);
    ::close(fd);
    if (image.isNull())
        return image;
    const QSize fit = FitSize(image.size(), box);
    if (image.width() > fit.width() || image.height() > fit.height())
        image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return image;
}
