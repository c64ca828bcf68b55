/*
 * Translates between the markers in a data file, kept in milliseconds, and the frame numbers the
 * player shows. ReadMarks and FieldsFromMarks lead from file to player, StoreMarkFrame leads back;
 * ZqPlayerMath does the conversion and signals an unusable result by a negative number.
 */
#include "media/viewer/ZqMediaDataFields.h"

#include "foundation/TFieldFile.h"
#include "media/viewer/ZqPlayerMath.h"

ZqStoredMarks ZqMediaDataFields::ReadMarks(const TFieldFile& data)
{
    ZqStoredMarks marks;
    marks.startMs = data.GetValueInt(MarkStartKey, -1);
    marks.endMs = data.GetValueInt(MarkEndKey, -1);
    marks.deinterlace = data.GetValueBool(DeinterlaceKey, false);
    return marks;
}

bool ZqMediaDataFields::HasBothMarks(const ZqStoredMarks& marks)
{
    // A start of 0 counts as present here, although FieldsFromMarks treats it as no start marker.
    return marks.startMs != -1 && marks.endMs != -1;
}

bool ZqMediaDataFields::ReadDeinterlace(const TFieldFile& data)
{
    return data.GetValueInt(DeinterlaceKey, 0) != 0;
}

ZqMarkerFields ZqMediaDataFields::FieldsFromMarks(const ZqStoredMarks& marks, double fps, int lastFrame)
{
    ZqMarkerFields fields;
    const int end = marks.endMs < 0 ? -1 : ZqPlayerMath::MsToFrame(marks.endMs, fps);
    fields.end = end < 0 ? lastFrame : end;
    const int start = marks.startMs < 1 ? -1 : ZqPlayerMath::MsToFrame(marks.startMs, fps);
    // Without a usable start the defaults remain: start 1 and no seek.
    if (start >= 0) {
        fields.start = start;
        fields.seekToStart = true;
    }
    return fields;
}

bool ZqMediaDataFields::StoreMarkFrame(TFieldFile& data, const char* key, int frame, double fps)
{
    const int ms = ZqPlayerMath::FrameToMs(frame, fps);
    // Checked before storing, so a failed conversion leaves the earlier marker in place.
    if (ms < 0)
        return false;
    data.SetValueInt(key, ms, true);
    return true;
}

void ZqMediaDataFields::StoreDeinterlace(TFieldFile& data, bool on)
{
    data.SetValue(DeinterlaceKey, on ? "1" : "0", true);
}
