/*
 * Packs an argument list into one length-prefixed message and reads it back from a buffer that may
 * still be growing. Both directions apply ZqSingleInstance::bounded, and the size limits are
 * checked before the data they describe is awaited.
 */
#include "platform/ZqInstanceFrame.h"

#include "platform/ZqSingleInstance.h"

namespace {

constexpr quint32 kMaxArgumentBytes = ZqSingleInstance::MaxArgumentLength * 4;

// The caller makes sure four bytes exist at this offset. Reading them as unsigned keeps bytes
// above 0x7f from being sign-extended.
quint32 readU32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

void appendU32(QByteArray& bytes, quint32 value)
{
    bytes.append(char((value >> 24) & 0xff));
    bytes.append(char((value >> 16) & 0xff));
    bytes.append(char((value >> 8) & 0xff));
    bytes.append(char(value & 0xff));
}

} // namespace

namespace ZqInstanceFrame {

qint64 maxBytes()
{
    return 4 + ZqSingleInstance::MaxArguments * (4 + qint64(kMaxArgumentBytes));
}

QByteArray encode(const QStringList& arguments)
{
    const QStringList args = ZqSingleInstance::bounded(arguments);
    QByteArray frame;
    appendU32(frame, quint32(args.size()));
    for (const QString& a : args) {
        const QByteArray utf8 = a.toUtf8();
        appendU32(frame, quint32(utf8.size()));
        frame += utf8;
    }
    return frame;
}

// Starts from the first byte on each call and leaves arguments alone until the frame is complete.
// For the single argument "ab" the frame has 4 + 4 + 2 = 10 bytes; with 9 of them the result is
// false and error stays false. Bytes after the frame are ignored.
bool parse(const QByteArray& bytes, QStringList& arguments, bool& error)
{
    error = false;
    if (bytes.size() < 4)
        return false;
    const quint32 count = readU32(bytes, 0);
    if (count > quint32(ZqSingleInstance::MaxArguments)) {
        error = true;
        return false;
    }
    qsizetype at = 4;
    QStringList args;
    for (quint32 i = 0; i < count; ++i) {
        if (bytes.size() < at + 4)
            return false;
        const quint32 length = readU32(bytes, at);
        if (length > kMaxArgumentBytes) {
            error = true;
            return false;
        }
        at += 4;
        if (bytes.size() < at + qsizetype(length))
            return false;
        args << QString::fromUtf8(bytes.constData() + at, qsizetype(length));
        at += length;
    }
    arguments = ZqSingleInstance::bounded(args);
    return true;
}

} // namespace ZqInstanceFrame
