// The frame a later copy sends the running copy. A complete frame gives at
// most MaxArguments arguments of bounded length that survive their own
// encoding; a frame that can never be valid stays invalid as bytes arrive.

#include "platform/ZqInstanceFrame.h"
#include "platform/ZqSingleInstance.h"
#include "tests/fuzz/FuzzSupport.h"

using orvanta::fuzz::Quoted;

ORVANTA_FUZZ_TARGET(instance_frame)
{
    const QByteArray bytes(input.data(), qsizetype(input.size()));
    QStringList arguments;
    bool error = false;
    const bool complete = ZqInstanceFrame::parse(bytes, arguments, error);
    FUZZ_CHECK(!(complete && error), "complete and broken at once");

    QStringList later;
    bool laterError = false;
    const bool laterComplete = ZqInstanceFrame::parse(bytes + QByteArray("\0\0\0\0x", 5), later, laterError);
    if (error)
        FUZZ_CHECK(laterError && !laterComplete, "a broken frame mended by more bytes");
    if (complete)
        FUZZ_CHECK(laterComplete && later == arguments, "bytes after a complete frame changed it");
    if (!complete)
        return;

    FUZZ_CHECK(arguments.size() <= ZqSingleInstance::MaxArguments, "too many arguments");
    for (const QString& argument : arguments)
        FUZZ_CHECK(argument.size() <= ZqSingleInstance::MaxArgumentLength, "an argument too long");
    const QByteArray frame = ZqInstanceFrame::encode(arguments);
    FUZZ_CHECK(frame.size() <= ZqInstanceFrame::maxBytes(), "an encoded frame longer than the reader takes");
    QStringList again;
    FUZZ_CHECK(ZqInstanceFrame::parse(frame, again, error) && again == arguments,
               "arguments changed by their own frame: " +
                   Quoted(std::string_view(frame.constData(), size_t(frame.size()))));
}
