/*
 * Writes the text fields that accompany a recording and parses the bias options that shift its
 * markers. Write turns 100 ns marker times into whole milliseconds, widened by the biases, and
 * saves the fields with or without waiting for the disk.
 */
#include "app/capture/RecordingInfoFile.h"

#include "foundation/TFieldFile.h"
#include "foundation/ZqAtomicFile.h"
#include "foundation/Zqutils_win.h"

#include <cctype>
#include <cmath>
#include <limits>

bool RecordingInfoFile::Write(const std::string& mediaFile, const Values& values, bool sync)
{
    TFieldFile data;
    data.SetFileName(mediaFile + ".dat");
    data.SetValue("comment.creator", values.creator);
    data.SetValue("fileversion", "1.0");
    if (values.markersValid) {
        // 100 ns units times 0.0001 give milliseconds: 25000000 with a bias of 300 becomes 2500 -
        // 300 = 2200. A bias larger than the start time gives 0.
        double start = static_cast<double>(values.markStartTime) * 0.0001 - values.startBiasMs;
        if (!(start >= 0))
            start = 0;
        const double end = static_cast<double>(values.markEndTime) * 0.0001 + values.endBiasMs;
        data.SetValue("mark.start", std::to_string(static_cast<std::int64_t>(std::trunc(start))));
        data.SetValue("mark.end", std::to_string(static_cast<std::int64_t>(std::trunc(end))));
    }
    data.SetValue("playback.deinterlace", values.deinterlace ? "1" : "0");
    return sync ? data.Save(false) : ZQ_WriteTextFile(data.SaveToString(), mediaFile + ".dat", false);
}

bool RecordingInfoFile::SyncFile(const std::string& mediaFile)
{
    return ZqSyncFileAt(mediaFile + ".dat");
}

int RecordingInfoFile::ParseBiasMs(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capped after each digit, so that a long number cannot overflow value; "-99999999999"
        // gives -2147483647, and "-250ms" stops at the m with -250.
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}
