#pragma once

#include "update/ZqUpdateDownload.h"

#include <cstdint>
#include <string>

// Result codes of the remote check and of the version comparison.
enum : int {
    ZQ_VERSION_SAME = 0,
    ZQ_VERSION_NEWER_PUBLISHED = 1,
    ZQ_VERSION_INSTALLED_NEWER = 2,
    ZQ_VERSION_CHECK_FAILED = -1,
};

// The version file is small; a larger download is cut here.
constexpr std::int64_t kZqVersionFileByteLimit = 1024 * 1024;
constexpr std::int64_t kZqWhatsNewByteLimit = 999999;
constexpr int kZqMaxVersionFileOverrides = 10;

// Downloads the version file, following its "Override_VersionFileRemote"
// entries; 1 with the local copy in localFile (the caller removes it), -1 with
// the reason in message.
int ZQ_DownloadVersionFile(std::string name, std::string address, std::string& effectiveAddress,
                           std::string& message, std::string& localFile,
                           const ZqDownloadOptions& options = {},
                           std::int64_t byteLimit = kZqVersionFileByteLimit);

// Downloads a text (through the same override chain) and reads at most
// byteLimit bytes of it, up to its first zero byte. 1 on success, -1 on failure.
int ZQ_DownloadTextFile(std::string name, std::string address, std::string& effectiveAddress,
                        std::string& message, std::string& content, std::int64_t byteLimit,
                        bool deleteAfterwards, const ZqDownloadOptions& options = {});

bool ZQ_GetTagValueFromFile(std::string localFile, std::string& value, std::string entryName);
bool ZQ_ReadProgramVersionTag(std::string localFile, std::string& value);
bool ZQ_ReadWhatsNewFileTag(std::string localFile, std::string& value);
bool ZQ_ReadOverrideVersionFileRemoteTag(std::string localFile, std::string& value);
bool ZQ_ReadOverrideWebPageTag(std::string localFile, std::string& value);

// Compares dotted versions part by part as numbers; sets message on a difference or an error.
int ZQ_CompareVersionStrings(std::string name, std::string installedVersion, std::string publishedVersion,
                             std::string& message);

// The whole check; webPage may be replaced by the version file's "Override_WebPage".
// All its downloads together end within options.checkTimeoutMs.
int ZQ_CheckWebVersion(std::string name, std::string versionFileAddress, std::string installedVersion,
                       std::string& webPage, std::string& message, std::string& publishedVersion,
                       std::string& whatsNewText, std::string& whatsNewSection,
                       const ZqDownloadOptions& options = {});

int ZQ_GetWhatsNewText(std::string name, std::string effectiveAddress, std::string whatsNewFileValue,
                       std::string& message, std::string& whatsNewText, std::string& section,
                       std::string installedVersion, std::string publishedVersion,
                       const ZqDownloadOptions& options = {});
int ZQ_DownloadWhatsNewFile(std::string name, std::string effectiveAddress, std::string whatsNewFileValue,
                            std::string& message, std::string& text, const ZqDownloadOptions& options = {});

// The part of a what's-new text that describes the versions after the
// installed one; 1 when it is not empty, -1 when it is.
int ZQ_ExtractWhatsNewSection(std::string text, std::string installedVersion, std::string publishedVersion,
                              std::string& section);
