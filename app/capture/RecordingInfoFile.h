#pragma once

#include <cstdint>
#include <string>

// The data companion of a recording (the media file's name + ".dat").
class RecordingInfoFile {
public:
    struct Values {
        std::string creator;
        // Markers are written only for a timed recording that reached its end.
        bool markersValid = false;
        std::int64_t markStartTime = 0; // 100 ns
        std::int64_t markEndTime = 0;
        int startBiasMs = 0;
        int endBiasMs = 0;
        bool deinterlace = false;
    };

    // Replaces any data file of that name; false when it could not be written.
    // Without sync it is in place at once but not yet on the disk: SyncFile
    // puts it there, on a thread that may wait for the disk.
    static bool Write(const std::string& mediaFile, const Values& values, bool sync = true);
    static bool SyncFile(const std::string& mediaFile);
    // A marker-bias option: 0 when empty, else its leading signed decimal
    // number (0 when there is none).
    static int ParseBiasMs(const std::string& text);
};
