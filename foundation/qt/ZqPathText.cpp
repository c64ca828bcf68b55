/*
 * Converts path bytes to QString or a file URL and back without losing bytes that are not UTF-8.
 * Decoding checks each sequence strictly and maps each rejected byte to a lone low surrogate,
 * which encoding turns back into that byte. The URL pair bypasses QString decoding and carries
 * such bytes as percent escapes.
 */
#include "foundation/qt/ZqPathText.h"

namespace {

constexpr char16_t kStrayByteBase = 0xDC00;

// Length of the well-formed UTF-8 sequence at i (and its code point), or 0.
int Utf8Sequence(const std::string& s, std::size_t i, char32_t& code)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int length;
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + std::size_t(length) > s.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + std::size_t(k));
        if ((c & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past Unicode are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

QString ZqPathToQString(const std::string& path)
{
    QString out;
    out.reserve(qsizetype(path.size()));
    for (std::size_t i = 0; i < path.size();) {
        char32_t code = 0;
        const int length = Utf8Sequence(path, i, code);
        if (length == 0) {
            // Bytes below 0x80 always decode, so only U+DC80 to U+DCFF arise here: E9 becomes
            // U+DCE9. Just one byte is consumed, and decoding resumes at the next.
            out += QChar(char16_t(kStrayByteBase + static_cast<unsigned char>(path[i])));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        i += std::size_t(length);
    }
    return out;
}

std::string ZqPathFromQString(const QString& path)
{
    std::string out;
    out.reserve(std::size_t(path.size()));
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // Pairs must be tested before stray bytes, or the low half of a real character could be
        // taken for a byte.
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() &&
            QChar::isLowSurrogate(path[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, path[i + 1].unicode()));
            ++i;
        } else if (c >= kStrayByteBase + 0x80 && c <= kStrayByteBase + 0xFF) {
            out += char(c - kStrayByteBase);
        } else if (QChar::isSurrogate(c)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

QUrl ZqPathToFileUrl(const std::string& path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

std::string ZqPathFromFileUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The fully encoded form keeps escapes such as %E9 intact until they are turned back into
    // bytes.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}
