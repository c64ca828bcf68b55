/*
 * Builds file names for recordings and pictures from operator text and from existing paths.
 * ComposeIdentifier cleans each part before joining them, while the burst functions split a path
 * and rebuild it around a numbered or open-ended name.
 */
#include "app/capture/CaptureNaming.h"

#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"

std::string CaptureNaming::SafeIdentifier(const std::string& raw)
{
    std::string id = ZQ_MakeSafeFileName(raw, false, '_');
    // Searches from the start after each replacement, so "a...b" becomes "a_.b" and "...." becomes
    // "__". Each pass shortens the text by one character, which ends the loop.
    for (std::size_t at = id.find(".."); at != std::string::npos; at = id.find(".."))
        id.replace(at, 2, "_");
    if (!id.empty() && id.front() == '.')
        id.front() = '_';
    return id;
}

std::string CaptureNaming::ComposeIdentifier(const std::string& quick, const std::string& live)
{
    const std::string q = SafeIdentifier(quick);
    const std::string l = SafeIdentifier(live);
    if (!q.empty() && !l.empty())
        return q + "_" + l;
    return q.empty() ? l : q;
}

std::string CaptureNaming::BurstPictureName(const std::string& name, int index)
{
    std::string folder, bare, extension;
    ZQ_SplitPath(name, folder, bare, extension);
    // The root folder already ends in a slash; adding another would give "//name".
    std::string result = folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/");
    result += bare + "_" + ZQ_IntToZeroPaddedText(index, 4);
    if (!extension.empty())
        result += "." + extension;
    return result;
}

void CaptureNaming::DeviceBurstTarget(const std::string& name, std::string& folder, std::string& prefix)
{
    std::string bare, extension;
    ZQ_SplitPath(name, folder, bare, extension);
    if (!folder.empty() && folder.back() != '/')
        folder += "/";
    prefix = bare + "_";
}
