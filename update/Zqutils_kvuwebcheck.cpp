/*
 * Checks a program's installed version against one published on the web and collects the notes on
 * what changed. A check downloads a small version file, follows the override entries that move it
 * elsewhere, reads its tags, and compares the dotted versions number by number. The notes are
 * fetched, relative to the address finally reached, only when the published version is newer, and
 * are then cut down to the entries after the installed version. The functions share no state:
 * results, addresses and messages travel through reference parameters, and one options value
 * carries the https rule and the deadline from step to step.
 */
#include "update/Zqutils_kvuwebcheck.h"

#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"
#include "update/ZqTagLines.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Addresses quoted in the messages built here pass through this first, so that credentials inside
// an address stay out of text the user reads.
std::string shown(const std::string& address)
{
    return ZQ_AddressWithoutCredentials(address);
}

// Empty when no override was followed; otherwise names the address the caller asked for, since the
// message itself quotes the one finally reached.
std::string redirectNote(const std::string& given, const std::string& effective)
{
    if (effective == given)
        return {};
    return " (originally " + shown(given) + " before redirect)";
}

// ZQ_SafeTextToInt reads the leading number; a part whose number is negative
// or does not fit in 32 bits is not a version part.
bool startsWithDigit(const std::string& version)
{
    // Leading whitespace is accepted but a sign is not: " 1.2" passes, "+1.2" fails, and text of
    // whitespace alone fails too.
    const std::size_t i = version.find_first_not_of(" \t\n\v\f\r");
    return i != std::string::npos && version[i] >= '0' && version[i] <= '9';
}

// The converted number shows only a negative value; overflow is judged from the digits themselves.
// An empty part passes, which lets versions of different length be compared.
bool isVersionPartInRange(const std::string& part, int number)
{
    if (number < 0)
        return false;
    std::size_t i = part.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos)
        return true;
    if (part[i] == '+' || part[i] == '-')
        ++i;
    // Leading zeros must not count towards the length: "0000000000012" is 13 digits long but
    // leaves "12", which is in range.
    while (i < part.size() && part[i] == '0')
        ++i;
    std::size_t end = i;
    while (end < part.size() && part[end] >= '0' && part[end] <= '9')
        ++end;
    const std::string digits = part.substr(i, end - i);
    // Comparing as text is valid only because both sides have ten digits: "2147483647" passes,
    // "2147483648" does not.
    return digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647");
}

// "@1.3" must not be taken for the start of "@1.3.1" or "@1.30".
bool endsVersionText(const std::string& text, std::size_t at)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (at >= text.size())
        return true;
    if (isDigit(text[at]))
        return false;
    // A dot ends the version unless a digit follows it, so "@1.3. Fixes" still matches 1.3.
    return !(text[at] == '.' && at + 1 < text.size() && isDigit(text[at + 1]));
}

// Gives the position of the "@" itself. The form "@v1.3" is tried only when "@1.3" occurs nowhere
// as a complete version, even if it stands earlier in the text.
std::size_t findVersionMarker(const std::string& text, const std::string& version)
{
    // With an empty version the marker would be a bare "@" and could match an unrelated entry.
    if (version.empty())
        return std::string::npos;
    for (const std::string& marker : {"@" + version, "@v" + version}) {
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            if (endsVersionText(text, at + marker.size()))
                return at;
        }
    }
    return std::string::npos;
}

} // namespace

int ZQ_DownloadVersionFile(std::string name, std::string address, std::string& effectiveAddress,
                           std::string& message, std::string& localFile,
                           const ZqDownloadOptions& chainOptions, std::int64_t byteLimit)
{
    ZqDownloadOptions options = chainOptions;
    // Set once from the first address and kept for the whole chain, so an override cannot lead
    // from https to an unprotected address.
    options.secureOnly = options.secureOnly || ZQ_IsHttpsAddress(address);
    effectiveAddress = address;
    int redirects = 0;
    for (;;) {
        localFile.clear();
        std::string reason;
        // Success is judged by localFile, which was cleared just before; reason only adds detail
        // to the failure message.
        ZQ_DownloadToTempFile(effectiveAddress, byteLimit, options, localFile, reason);
        std::string override;
        if (!localFile.empty())
            ZQ_ReadOverrideVersionFileRemoteTag(localFile, override);
        // A file that names its own current address ends the chain as a normal result. Files that
        // point at each other are not recognised here; the counter below stops them.
        if (!localFile.empty() && !override.empty() && override != effectiveAddress) {
            ZQ_DeleteFile(localFile);
            localFile.clear();
            effectiveAddress = override;
            // Ten overrides are followed; the eleventh makes the counter 11 and fails. The local
            // copy is already deleted by then, so the caller has nothing to remove.
            if (++redirects > kZqMaxVersionFileOverrides) {
                message = "Too many redirect Overrides for " + name + " found in " + shown(effectiveAddress) +
                          redirectNote(address, effectiveAddress);
                return -1;
            }
            continue;
        }
        if (!localFile.empty() && ZQ_FileExists(localFile))
            return 1;
        localFile.clear();
        message = "Could not download internet version file for " + name + " at " + shown(effectiveAddress) +
                  redirectNote(address, effectiveAddress) + (reason.empty() ? "" : ": " + reason);
        return -1;
    }
}

int ZQ_DownloadTextFile(std::string name, std::string address, std::string& effectiveAddress,
                        std::string& message, std::string& content, std::int64_t byteLimit,
                        bool deleteAfterwards, const ZqDownloadOptions& options)
{
    std::string localFile;
    if (ZQ_DownloadVersionFile(name, address, effectiveAddress, message, localFile, options, byteLimit) != 1)
        return -1;
    // Has to run on each way out after the download succeeded, as the caller never learns the
    // local path.
    auto finish = [&] {
        if (deleteAfterwards)
            ZQ_DeleteFile(localFile);
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(ZqOpenRegularFileStream(localFile), &std::fclose);
    if (!file) {
        message = "ERROR: could not open downloaded file for " + name + " (from " + shown(address) +
                  ") contents from " + localFile;
        finish();
        return -1;
    }
    // Stays 0 if the seek fails, and a failed position query gives -1, which is raised to 0 below;
    // in both cases the content ends up empty and the call still succeeds.
    std::int64_t size = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        size = ::ftello(file.get());
    std::rewind(file.get());
    size = std::max<std::int64_t>(0, std::min(size, byteLimit));
    std::string buffer;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        message = "ERROR: failed to allocate enough memory to load file contents for " + name + " (from " +
                  shown(address) + ") from " + localFile;
        file.reset();
        finish();
        return -1;
    }
    // Shrinks the buffer to the bytes really read, so a short read leaves no zero padding behind.
    buffer.resize(std::fread(buffer.data(), 1, buffer.size(), file.get()));
    content = buffer.substr(0, buffer.find('\0'));
    // Close the stream before deleting, as an open file may refuse deletion on Windows.
    file.reset();
    finish();
    return 1;
}

bool ZQ_GetTagValueFromFile(std::string localFile, std::string& value, std::string entryName)
{
    // Cleared first, so a missing tag gives an empty string and not the caller's old value;
    // ZQ_CheckWebVersion relies on this and ignores the results of the readers.
    value.clear();
    const std::string open = "<" + entryName + ">";
    const std::string close = "</" + entryName + ">";
    bool found = false;
    ZQ_ForEachTagLine(localFile, [&](std::string_view piece) {
        if (ZQ_TagValueInLine(piece, open, close, value))
            found = true;
    });
    return found;
}

bool ZQ_ReadProgramVersionTag(std::string localFile, std::string& value)
{
    return ZQ_GetTagValueFromFile(std::move(localFile), value, "Program_Version");
}

bool ZQ_ReadWhatsNewFileTag(std::string localFile, std::string& value)
{
    return ZQ_GetTagValueFromFile(std::move(localFile), value, "WhatsNewFile");
}

bool ZQ_ReadOverrideVersionFileRemoteTag(std::string localFile, std::string& value)
{
    return ZQ_GetTagValueFromFile(std::move(localFile), value, "Override_VersionFileRemote");
}

bool ZQ_ReadOverrideWebPageTag(std::string localFile, std::string& value)
{
    return ZQ_GetTagValueFromFile(std::move(localFile), value, "Override_WebPage");
}

// Parts are compared from the left and the first difference decides: 1.9 against 1.10 compares 9
// with 10, so 1.10 is newer although it sorts lower as text. Equal versions leave message
// untouched.
int ZQ_CompareVersionStrings(std::string name, std::string installedVersion, std::string publishedVersion,
                             std::string& message)
{
    if (publishedVersion.empty()) {
        message = "Remote version information for " + name + " not found.";
        return ZQ_VERSION_CHECK_FAILED;
    }
    if (installedVersion.empty()) {
        message = "Local version information for " + name + " not found.";
        return ZQ_VERSION_CHECK_FAILED;
    }
    // A version must begin with a number: "abc" or "v1.3.2" would otherwise
    // read as 0 and look older than anything.
    if (!startsWithDigit(installedVersion) || !startsWithDigit(publishedVersion)) {
        message = "Version information for " + name + " in wrong format.";
        return ZQ_VERSION_CHECK_FAILED;
    }
    // The splitting uses up these copies; the messages need the complete versions.
    std::string installedRest = installedVersion;
    std::string publishedRest = publishedVersion;
    for (;;) {
        std::string installedPart, publishedPart;
        ZQ_SplitOffFirstField(installedRest, installedPart, '.');
        ZQ_SplitOffFirstField(publishedRest, publishedPart, '.');
        // Only when both sides run out are the versions equal. If one is longer, its remaining
        // parts are compared with empty ones.
        if (installedPart.empty() && publishedPart.empty())
            return ZQ_VERSION_SAME;
        const int installed = ZQ_SafeTextToInt(installedPart.c_str());
        const int published = ZQ_SafeTextToInt(publishedPart.c_str());
        if (!isVersionPartInRange(installedPart, installed) ||
            !isVersionPartInRange(publishedPart, published)) {
            message = "Version information for " + name + " in wrong format.";
            return ZQ_VERSION_CHECK_FAILED;
        }
        if (published < installed) {
            message = "You have a newer version of " + name + " (v" + installedVersion +
                      ") than what's on the web (v" + publishedVersion + ").";
            return ZQ_VERSION_INSTALLED_NEWER;
        }
        if (published > installed) {
            message = "A new version of " + name + " is available (v" + publishedVersion + ").";
            return ZQ_VERSION_NEWER_PUBLISHED;
        }
    }
}

int ZQ_CheckWebVersion(std::string name, std::string versionFileAddress, std::string installedVersion,
                       std::string& webPage, std::string& message, std::string& publishedVersion,
                       std::string& whatsNewText, std::string& whatsNewSection,
                       const ZqDownloadOptions& checkOptions)
{
    ZqDownloadOptions options = checkOptions;
    // The what's-new text stays on https when the version file was fetched over it.
    options.secureOnly = options.secureOnly || ZQ_IsHttpsAddress(versionFileAddress);
    // A default time point means no deadline was set. Fixing it here gives the version file, its
    // overrides and the what's-new text one common time budget; a deadline set by the caller is
    // kept.
    if (options.deadline == std::chrono::steady_clock::time_point{})
        options.deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(options.checkTimeoutMs);
    std::string effectiveAddress, localFile;
    if (ZQ_DownloadVersionFile(name, versionFileAddress, effectiveAddress, message, localFile, options) != 1)
        return ZQ_VERSION_CHECK_FAILED;
    std::string whatsNewFile, overrideWebPage;
    ZQ_ReadProgramVersionTag(localFile, publishedVersion);
    ZQ_ReadWhatsNewFileTag(localFile, whatsNewFile);
    ZQ_ReadOverrideWebPageTag(localFile, overrideWebPage);
    // All three tags must be read before this, the only copy of the version file.
    ZQ_DeleteFile(localFile);

    if (publishedVersion.empty()) {
        message = "Remote version information for " + name + " not found in " + shown(effectiveAddress) +
                  redirectNote(versionFileAddress, effectiveAddress);
        return ZQ_VERSION_CHECK_FAILED;
    }
    // Done before the comparison, so the replaced page applies whatever the comparison finds.
    if (!overrideWebPage.empty())
        webPage = overrideWebPage;
    const int result = ZQ_CompareVersionStrings(name, installedVersion, publishedVersion, message);
    if (result == ZQ_VERSION_NEWER_PUBLISHED) {
        // message already holds the announcement of the new version and must not be overwritten. A
        // failed fetch does not change the result either.
        std::string ignored;
        ZQ_GetWhatsNewText(name, effectiveAddress, whatsNewFile, ignored, whatsNewText, whatsNewSection,
                           installedVersion, publishedVersion, options);
    }
    return result;
}

// On a failed download section is left as it was. Otherwise whatsNewText holds the full text and
// the result tells whether section has anything in it.
int ZQ_GetWhatsNewText(std::string name, std::string effectiveAddress, std::string whatsNewFileValue,
                       std::string& message, std::string& whatsNewText, std::string& section,
                       std::string installedVersion, std::string publishedVersion,
                       const ZqDownloadOptions& options)
{
    if (ZQ_DownloadWhatsNewFile(name, effectiveAddress, whatsNewFileValue, message, whatsNewText, options) !=
        1)
        return -1;
    return ZQ_ExtractWhatsNewSection(whatsNewText, installedVersion, publishedVersion, section);
}

int ZQ_DownloadWhatsNewFile(std::string name, std::string effectiveAddress, std::string whatsNewFileValue,
                            std::string& /*message*/, std::string& text, const ZqDownloadOptions& options)
{
    // The exact word "none" lets the version file declare that there is no such text, which saves
    // a download.
    if (whatsNewFileValue == "none")
        return -1;
    // Relative names are resolved against the address reached after overrides: a version file at
    // pub/app/ver.txt leads to pub/app/whatsnew.txt by default.
    const std::string base = ZQ_GetParentFolder(effectiveAddress);
    std::string address;
    if (whatsNewFileValue.empty())
        address = base + "/whatsnew.txt";
    else if (whatsNewFileValue.find("://") != std::string::npos)
        address = whatsNewFileValue;
    else
        address = base + "/" + whatsNewFileValue;
    // What went wrong with the what's-new text is not reported: the check's own outcome stands.
    std::string downloadMessage, downloadAddress;
    if (ZQ_DownloadTextFile(name, address, downloadAddress, downloadMessage, text, kZqWhatsNewByteLimit, true,
                            options) != 1)
        return -1;
    return 1;
}

int ZQ_ExtractWhatsNewSection(std::string text, std::string installedVersion, std::string publishedVersion,
                              std::string& section)
{
    const auto installedAt = findVersionMarker(text, installedVersion);
    const auto publishedAt = findVersionMarker(text, publishedVersion);
    if (installedAt == std::string::npos || publishedAt == std::string::npos) {
        // Without both markers the place to cut is unknown, so the whole text is shown.
        section = text;
    } else if (publishedAt <= installedAt) {
        // Newest entries come first. With 1.4, 1.3, 1.2 in the text and 1.2 installed, everything
        // before "@1.2" is kept, including any heading at the top.
        section = text.substr(0, installedAt);
    } else {
        // Oldest entries come first, so the installed version's own entry is skipped up to the
        // next line that begins with "@". In "@1.2 a", LF, "@1.3 b" with 1.2 installed, the LF is
        // at 6 and the section starts at 7.
        const auto lf = text.find("\n@", installedAt + 1);
        const auto cr = text.find("\r@", installedAt + 1);
        // npos is the largest value, so the minimum picks whichever line break was found and is
        // npos only if neither was.
        const auto next = std::min(lf, cr);
        section = next == std::string::npos ? text : text.substr(next + 1);
    }
    return section.empty() ? -1 : 1;
}
