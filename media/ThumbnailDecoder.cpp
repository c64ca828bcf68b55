#include "media/ThumbnailDecoder.h"

#include "foundation/Zqutils_win.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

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

// Reads the file for libjpeg in large blocks. Until the frame header has
// been read only so many bytes are taken: libjpeg looks for its next marker
// through any amount of garbage, and a file that merely starts like a JPEG
// would be read to its end.
struct FdSource {
    jpeg_source_mgr mgr;
    int fd;
    std::int64_t left;
    JOCTET buffer[64 * 1024];
};

constexpr std::int64_t kHeaderBytes = 16LL * 1024 * 1024;

void fdSourceInit(j_decompress_ptr)
{
}

boolean fdSourceFill(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<FdSource*>(info->src);
    if (src->left <= 0) {
        info->err->msg_code = JERR_INPUT_EOF;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    const size_t want = size_t(std::min<std::int64_t>(std::int64_t(sizeof src->buffer), src->left));
    ssize_t n = 0;
    do
        n = ::read(src->fd, src->buffer, want);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // A file that ends early: an end marker, as libjpeg's own sources do.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        src->left -= n;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = size_t(n);
    return TRUE;
}

void fdSourceSkip(j_decompress_ptr info, long count)
{
    auto* src = reinterpret_cast<FdSource*>(info->src);
    while (count > long(src->mgr.bytes_in_buffer)) {
        count -= long(src->mgr.bytes_in_buffer);
        fdSourceFill(info);
    }
    if (count > 0) {
        src->mgr.next_input_byte += count;
        src->mgr.bytes_in_buffer -= size_t(count);
    }
}

void fdSourceTerm(j_decompress_ptr)
{
}

// JPEG with DCT scaling straight into 32-bit pixels; null on any trouble.
// generic is set where another reader may still succeed (CMYK and the
// like); a file libjpeg cannot read at all is not handed on, since the
// generic reader would go through the same garbage again.
QImage decodeJpegFd(int fd, QSize box, bool& generic)
{
    generic = false;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return QImage();
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = jpegFail;
    error.mgr.emit_message = jpegQuiet;
    // Only plain data lives across the jump: the picture and the source are
    // raw pointers.
    QImage* volatile out = nullptr;
    FdSource* volatile source = new FdSource{};
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        delete out;
        delete source;
        return QImage();
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = long(ThumbnailDecoder::MaxDecoderMemory);
    source->fd = fd;
    source->left = kHeaderBytes;
    source->mgr.init_source = fdSourceInit;
    source->mgr.fill_input_buffer = fdSourceFill;
    source->mgr.skip_input_data = fdSourceSkip;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = fdSourceTerm;
    info.src = &source->mgr;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        std::int64_t(info.image_width) * info.image_height > ThumbnailDecoder::MaxPixels) {
        jpeg_destroy_decompress(&info);
        delete source;
        return QImage();
    }
    if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE &&
        info.jpeg_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&info);
        delete source;
        generic = true;
        return QImage();
    }
    // The picture's data is bounded by the file's size cap only.
    source->left = ThumbnailDecoder::MaxFileBytes;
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
        delete source;
        return QImage();
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete source;
    QImage image = std::move(*out);
    delete out;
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
    bool generic = true;
    if (looksLikeJpeg(fd))
        image = decodeJpegFd(fd, box, generic);
    if (image.isNull() && generic)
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
