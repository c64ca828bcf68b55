#include "foundation/ZqClock.h"

#include <locale.h>
#include <vector>

namespace {

std::function<std::time_t()>& timeSource()
{
    static std::function<std::time_t()> source;
    return source;
}

locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

std::time_t ZQ_CurrentTime()
{
    const auto& source = timeSource();
    return source ? source() : std::time(nullptr);
}

void ZQ_SetCurrentTimeSource(std::function<std::time_t()> source)
{
    timeSource() = std::move(source);
}

std::optional<std::string> ZQ_FormatLocalTimeC(const std::string& format, std::time_t t,
                                               std::size_t bufferSize)
{
    std::tm tmv{};
    if (bufferSize == 0 || !localtime_r(&t, &tmv))
        return std::nullopt;
    // strftime answers 0 both for "did not fit" and for an empty result; a
    // trailing marker byte makes every result non-empty, so 0 means too long.
    const std::string marked = format + "|";
    std::vector<char> buf(bufferSize + 1);
    const std::size_t n = strftime_l(buf.data(), buf.size(), marked.c_str(), &tmv, cLocale());
    if (n == 0)
        return std::nullopt;
    return std::string(buf.data(), n - 1);
}
