#pragma once

class TFieldFile;

// The markers and playback flag kept in a media file's data file.
struct ZqStoredMarks {
    int startMs = -1; // -1: none
    int endMs = -1;
    bool deinterlace = false;
};

// What the player's marker fields show for stored markers.
struct ZqMarkerFields {
    int start = 1;
    int end = 1;
    // The player goes to the start marker.
    bool seekToStart = false;
};

// Reading and writing the player's fields of a data file. Keys:
// "mark.start", "mark.end" (whole milliseconds from the clip's start) and
// "playback.deinterlace" ("1" or "0").
class ZqMediaDataFields {
public:
    static constexpr const char* MarkStartKey = "mark.start";
    static constexpr const char* MarkEndKey = "mark.end";
    static constexpr const char* DeinterlaceKey = "playback.deinterlace";

    static ZqStoredMarks ReadMarks(const TFieldFile& data);
    // Both markers are present (neither missing nor -1).
    static bool HasBothMarks(const ZqStoredMarks& marks);
    static bool ReadDeinterlace(const TFieldFile& data);
    // A start of 0 or below means "from the first frame"; lastFrame is the end
    // without an end marker. A rate that is not usable gives no markers.
    static ZqMarkerFields FieldsFromMarks(const ZqStoredMarks& marks, double fps, int lastFrame);
    // Stores the marker of a frame with change tracking; false (nothing
    // stored) when the rate is not usable.
    static bool StoreMarkFrame(TFieldFile& data, const char* key, int frame, double fps);
    static void StoreDeinterlace(TFieldFile& data, bool on);
};
