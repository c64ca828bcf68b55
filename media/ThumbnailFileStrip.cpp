/*
 * Lists a folder, turns its images and videos into items of a thumbnail view, and selects, drags,
 * moves or deletes the files behind them. An item carries a raw pointer to an entry owned by the
 * current listing; the Known set tells whether such a pointer still belongs to it. A scan passes
 * through PrepareFolderScan, RunFolderScan and AdoptFolderScan, which either merges the
 * differences or queues the items for FillMore. RebuildFromFolder and MergeRescan do their scan
 * and view update in one call. ScanGeneration ties the steps together: a scan or fill with an
 * older number is dropped.
 */
#include "media/ThumbnailFileStrip.h"
#include "media/viewer/ZqCompanionFile.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailView.h"
#include "platform/ZqFileOperations.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sys/stat.h>

// Shared by all strips, so a drag running from one of them also keeps the others from starting
// one.
bool ThumbnailFileStrip::DragInProgress = false;
// Appended to the whole file name, so clip.mp4 has clip.mp4.jpg and not clip.jpg.
// MoveOrDeleteFileWithCompanions spells out the same three itself; a new extension has to go into
// both places.
const char* const ThumbnailFileStrip::CompanionExtensions[3] = {".jpg", ".dat", ".txt"};

namespace {

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

// Names are lower case and without a dot, as lastExtension returns them. The array size has to
// match the number of names: a larger one would leave null pointers for isOneOf to compare with.
const std::array<const char*, 10> kVideoExtensions = {"avi", "mpg",  "mp4", "mpeg", "wmv",
                                                      "asf", "webm", "mkv", "flv",  "dv"};
// Only these spellings count as images: photo.jpeg is MediaKindOther and gets no item.
const std::array<const char*, 5> kImageExtensions = {"jpg", "png", "gif", "bmp", "tif"};

template <std::size_t N> bool isOneOf(const std::string& ext, const std::array<const char*, N>& list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

// The lower-cased extension of a file name without its dot ("" for none).
std::string lastExtension(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return ZQ_LowerCase(name.substr(dot + 1));
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // A file directly under the root keeps "/" as its folder, since an empty string stands for a
    // bare name without any folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Last-write time of a file, 0 when it cannot be read.
qint64 pictureTime(const std::string& path)
{
    ZqFileTime time = 0;
    return ZQ_GetFileLastWriteTime(path, time) ? time : 0;
}

// Folder names compare exactly (Linux names are case-sensitive), or as the
// same folder reached through another path.
bool sameFolder(const std::string& a, const std::string& b)
{
    const std::string x = ZQ_StripOuterSlashes(a), y = ZQ_StripOuterSlashes(b);
    std::error_code ec;
    // With the error code, equivalent() answers false for a folder that does not exist instead of
    // throwing.
    return x == y || std::filesystem::equivalent(x, y, ec);
}

// Anything at all under that name (a dangling link too): a companion that is
// gone needs no moving.
bool anythingAt(const std::string& path)
{
    struct stat st {};
    // lstat looks at the link itself, so a link counts even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

namespace {

// The strip's listing: duplicate names are of no interest here, and marking
// them costs a pass over every entry per file.
class StripListing : public ThumbnailFileStrip::Listing {
public:
    StripListing() { markDuplicates = false; }
};

} // namespace

// Starts with an empty listing because the other methods use ListingPtr without testing it for
// null.
ThumbnailFileStrip::ThumbnailFileStrip() : ListingPtr(std::make_unique<StripListing>())
{
}

ThumbnailFileStrip::~ThumbnailFileStrip() = default;

// Also takes back the changed flag: it then reports only what later merges and adopted scans find
// out about this file.
void ThumbnailFileStrip::SetCurrentFile(const std::string& path)
{
    CurrentFile = path;
    CurrentFileChanged = false;
}

MediaKind ThumbnailFileStrip::GetMediaKind(const std::string& path)
{
    const std::string ext = lastExtension(fileNameOf(path));
    if (isOneOf(ext, kImageExtensions))
        return MediaKindImage;
    if (isOneOf(ext, kVideoExtensions))
        return MediaKindVideo;
    return MediaKindOther;
}

std::string ThumbnailFileStrip::GetVideoOfThumbnail(const std::string& path)
{
    const std::string name = fileNameOf(path);
    if (lastExtension(name) != "jpg")
        return std::string();
    // Cuts the four characters of ".jpg": clip.mp4.jpg gives clip.mp4, which passes the test
    // below, while photo.jpg gives photo, which has no video extension and yields an empty result.
    // Whether the video exists is not looked at.
    const std::string video = path.substr(0, path.size() - 4);
    if (!isOneOf(lastExtension(fileNameOf(video)), kVideoExtensions))
        return std::string();
    return video;
}

void ThumbnailFileStrip::RebuildFromFolder()
{
    ClearEntries();
    RescanFolder();
    FillView();
}

// Returns whether anything changed. With an empty listing there is nothing to compare with, so the
// view is rebuilt and true returned, even if the folder turns out empty again.
bool ThumbnailFileStrip::RefreshFromFolder()
{
    if (ListingPtr->GetEntryCount() == 0) {
        RebuildFromFolder();
        return true;
    }
    return MergeRescan();
}

void ThumbnailFileStrip::RescanFolder()
{
    // Makes scans prepared earlier stale and ends a fill under way, as both would refer to an
    // outdated listing. The view is not touched here; RebuildFromFolder refills it afterwards.
    ++ScanGeneration;
    ScanInto(*ListingPtr, Directories, Patterns);
    IndexListing();
}

void ThumbnailFileStrip::ScanInto(Listing& listing, const std::string& directories,
                                  const std::string& patterns)
{
    listing.SetKeepFileTimes(true);
    listing.SetDirectories(directories);
    listing.SetPatterns(patterns, false, false);
    listing.Rescan(true);
    // countChanges and MergeListing walk two listings side by side and depend on this order.
    listing.SortEntriesByPath();
}

// Copies all that the scan needs, so RunFolderScan can work without reading the strip. Raising the
// generation leaves only the newest scan adoptable: once number 8 is prepared, the result of
// number 7 is refused. It also stops a fill in progress at its next FillMore.
ThumbnailFileStrip::FolderScan ThumbnailFileStrip::PrepareFolderScan(bool byName)
{
    FolderScan scan;
    scan.directories = Directories;
    scan.patterns = Patterns;
    scan.placeholder = VideoPlaceholderImage;
    scan.byName = byName;
    scan.generation = ++ScanGeneration;
    return scan;
}

// Does the slow part, reading the folder and looking for each video's thumbnail, using only what
// is in the scan and touching neither the strip's members nor the view. The items point to entries
// of scan.listing, so the listing has to outlive them; moving its unique_ptr leaves the entries
// where they are.
void ThumbnailFileStrip::RunFolderScan(FolderScan& scan)
{
    scan.listing = std::make_unique<StripListing>();
    ScanInto(*scan.listing, scan.directories, scan.patterns);
    scan.items.clear();
    scan.items.reserve(std::size_t(scan.listing->GetEntryCount()));
    for (ConfigEntry* entry : scan.listing->GetEntries()) {
        const std::string& path = entry->fullPath;
        const MediaKind kind = GetMediaKind(path);
        // A video's thumbnail gets no item of its own; it is the picture of the video's item.
        if (kind == MediaKindOther || (kind == MediaKindImage && !GetVideoOfThumbnail(path).empty()))
            continue;
        PreparedItem item;
        item.entry = entry;
        item.caption = Q(fileNameOf(path));
        item.yellowCaption = kind == MediaKindImage;
        if (kind == MediaKindImage) {
            item.picture = Q(path);
            item.pictureTime = entry->lastWriteTime;
        } else if (const std::string thumb = path + ".jpg"; ZqCompanionFile::IsPlainFile(thumb)) {
            // A thumbnail planted as a link would show some other picture.
            item.picture = Q(thumb);
            item.pictureTime = pictureTime(thumb);
        } else {
            item.picture = Q(scan.placeholder);
        }
        scan.items.push_back(std::move(item));
    }
    // The order the view sorts in (see CompareByName and CompareByAge).
    std::stable_sort(scan.items.begin(), scan.items.end(),
                     [byName = scan.byName](const PreparedItem& a, const PreparedItem& b) {
                         // By age the oldest comes first, and equal times fall back to the path,
                         // so the order does not depend on how the folder was read.
                         if (!byName && a.entry->lastWriteTime != b.entry->lastWriteTime)
                             return a.entry->lastWriteTime < b.entry->lastWriteTime;
                         return a.entry->fullPath < b.entry->fullPath;
                     });
}

namespace {

// Differences between two listings sorted by path, counted up to limit + 1.
int countChanges(const ThumbnailFileStrip::Listing& was, const ThumbnailFileStrip::Listing& now, int limit)
{
    const std::vector<ConfigEntry*>& a = was.GetEntries();
    const std::vector<ConfigEntry*>& b = now.GetEntries();
    std::size_t i = 0, j = 0;
    int changes = 0;
    // Stops as soon as the limit is passed, since the caller only needs to know that there are too
    // many. Going from a, b, d to a, c, d counts two: b gone and c new. A renamed file therefore
    // counts twice.
    while ((i < a.size() || j < b.size()) && changes <= limit) {
        // Once one list is used up, what is left of the other counts as removed (-1) or added (1).
        const int order = i < a.size() && j < b.size() ? a[i]->fullPath.compare(b[j]->fullPath) : (i < a.size() ? -1 : 1);
        if (order == 0) {
            changes += ZQ_CompareEntryWriteTimes(*a[i], *b[j]) != 0 ? 1 : 0;
            ++i;
            ++j;
        } else {
            ++changes;
            (order < 0 ? i : j)++;
        }
    }
    return changes;
}

} // namespace

// Takes over a finished scan. Stale means that nothing was changed, Merged that the view is up to
// date with MergeChanged telling whether anything differed, and Filling that the view was emptied
// and FillMore has to be called until it returns false.
ThumbnailFileStrip::Adoption ThumbnailFileStrip::AdoptFolderScan(FolderScan& scan, bool mergeChanges)
{
    if (!scan.listing || scan.generation != ScanGeneration || scan.directories != Directories ||
        scan.patterns != Patterns)
        return Adoption::Stale;
    // Uses up the scan's number, so the same scan cannot be adopted twice.
    ++ScanGeneration;
    MergeChanged = false;
    // Merging keeps the items in place, but is done only for a view that is complete, not empty
    // and differs in at most MergeLimit entries; otherwise the view is filled afresh. The count
    // comes last as it has to walk both listings.
    if (mergeChanges && View && !IsFilling() && ListingPtr->GetEntryCount() > 0 &&
        countChanges(*ListingPtr, *scan.listing, MergeLimit) <= MergeLimit) {
        MergeChanged = MergeListing(std::move(scan.listing), scan.items);
        return Adoption::Merged;
    }
    // The open file changed when its entry went or has another time, as in a merge.
    if (!CurrentFile.empty()) {
        // Has to happen before the old listing is replaced below, as its entry holds the earlier
        // time. A file that was not listed before is not reported as changed.
        const ConfigEntry* was = ListingPtr->FindEntryByPath(CurrentFile);
        const ConfigEntry* now = was ? scan.listing->FindEntryByPath(CurrentFile) : nullptr;
        if (was && (!now || ZQ_CompareEntryWriteTimes(*was, *now) != 0))
            CurrentFileChanged = true;
    }
    // The items point into the old listing, so they go before it does.
    if (View)
        View->Clear();
    ListingPtr = std::move(scan.listing);
    IndexListing();
    // The queued items point to entries of the listing just taken over, so they stay valid while
    // ListingPtr holds it.
    FillQueue = std::move(scan.items);
    FilledByName = scan.byName;
    FillAt = 0;
    FillGeneration = ScanGeneration;
    return Adoption::Filling;
}

// Appends up to count queued items and returns true while some are left, which lets the caller
// handle other work in between. With 250 items and a count of 100 the calls return true, true and
// false.
bool ThumbnailFileStrip::FillMore(int count)
{
    // The listing was rescanned, cleared or is about to be replaced, so the queued entry pointers
    // are no longer to be used.
    if (FillGeneration != ScanGeneration || !View) {
        FillQueue.clear();
        return false;
    }
    View->BeginAppend();
    for (; FillAt < FillQueue.size() && count > 0; ++FillAt, --count)
        AppendPrepared(FillQueue[FillAt]);
    View->EndAppend();
    if (FillAt < FillQueue.size())
        return true;
    FillQueue.clear();
    FillAt = 0;
    return false;
}

// Needs a view; both callers test for it first.
int ThumbnailFileStrip::AppendPrepared(const PreparedItem& item)
{
    const int index = View->AppendImage();
    View->SetImageFileName(index, item.picture, item.pictureTime);
    View->SetCaption(index, item.caption, item.yellowCaption);
    View->SetImageTag(index, item.entry);
    return index;
}

// Has to follow every change of the listing's entries: EntryOfIndex accepts only pointers found in
// this set.
void ThumbnailFileStrip::IndexListing()
{
    Known.clear();
    Known.reserve(std::size_t(ListingPtr->GetEntryCount()));
    for (const ConfigEntry* entry : ListingPtr->GetEntries())
        Known.insert(entry);
}

void ThumbnailFileStrip::FillView()
{
    if (!View)
        return;
    View->Clear();
    View->BeginAppend();
    for (ConfigEntry* entry : ListingPtr->GetEntries())
        AddFileToView(entry->GetPath(), entry);
    View->EndAppend();
}

// Returns the new item's index, or -1 for a file that gets none: an unknown kind, a video's
// thumbnail, or no view. Unlike AppendPrepared it looks for the video's thumbnail on the drive
// itself. Without an entry an image's time is 0.
int ThumbnailFileStrip::AddFileToView(const std::string& path, ConfigEntry* entry)
{
    const MediaKind kind = GetMediaKind(path);
    if (kind == MediaKindOther || !View)
        return -1;
    int index = -1;
    if (kind == MediaKindImage) {
        if (!GetVideoOfThumbnail(path).empty())
            return -1;
        index = View->AppendImage();
        View->SetImageFileName(index, Q(path), entry ? entry->lastWriteTime : 0);
    } else {
        index = View->AppendImage();
        const std::string thumb = path + ".jpg";
        // A thumbnail planted as a link would show some other picture.
        if (ZqCompanionFile::IsPlainFile(thumb))
            View->SetImageFileName(index, Q(thumb), pictureTime(thumb));
        else
            View->SetImageFileName(index, Q(VideoPlaceholderImage), 0);
    }
    View->SetCaption(index, Q(fileNameOf(path)), kind == MediaKindImage);
    View->SetImageTag(index, entry);
    return index;
}

// The view keeps its items, but with Known empty their tags lead to no entry. The queue is emptied
// too, as it points to the same entries.
void ThumbnailFileStrip::ClearEntries()
{
    ++ScanGeneration;
    FillQueue.clear();
    ListingPtr->ClearEntries();
    Known.clear();
}

ConfigEntry* ThumbnailFileStrip::EntryOfIndex(int index) const
{
    if (!View || index < 0 || index >= View->GetImageCount())
        return nullptr;
    auto* entry = static_cast<ConfigEntry*>(View->GetImageTag(index));
    // The tag is only looked up and not followed, so one left over from an earlier listing gives
    // null instead of a read of a freed entry.
    return Known.count(entry) ? entry : nullptr;
}

std::string ThumbnailFileStrip::GetFileNameOfIndex(int index) const
{
    const ConfigEntry* entry = EntryOfIndex(index);
    return entry ? entry->GetPath() : std::string();
}

std::string ThumbnailFileStrip::GetTagPath(int index) const
{
    return GetFileNameOfIndex(index);
}

// Compares pointers without following them. Outside a merge this walks all items; during one the
// map answers, as a walk for each entry would make the merge quadratic.
int ThumbnailFileStrip::FindIndexOfEntry(const ConfigEntry* entry) const
{
    if (!View || !entry)
        return -1;
    if (MergeIndex) {
        const auto found = MergeIndex->find(entry);
        return found == MergeIndex->end() ? -1 : found->second;
    }
    for (int i = 0; i < View->GetImageCount(); ++i)
        if (View->GetImageTag(i) == entry)
            return i;
    return -1;
}

// A null listing means the current one. During a merge the old listing can be given as well, for
// items still tagged with its entries.
int ThumbnailFileStrip::FindIndexOfPath(const Listing* listing, const std::string& path) const
{
    const ConfigEntry* entry = (listing ? listing : ListingPtr.get())->FindEntryByPath(path);
    return entry ? FindIndexOfEntry(entry) : -1;
}

void ThumbnailFileStrip::SetTagOfIndex(int index, ConfigEntry* entry)
{
    if (View && index >= 0 && index < View->GetImageCount())
        View->SetImageTag(index, entry);
}

void ThumbnailFileStrip::DeleteIndex(int index)
{
    if (!View || index < 0 || index >= View->GetImageCount())
        return;
    // Deselected first, while the index still names this item.
    View->UnSelectImage(index);
    View->DeleteImage(index);
}

// For an image the new time is taken from the tagged entry, so a merge has to set the new tag
// before calling this. A video's item is only reloaded; its picture and time come from
// UpdateVideoThumbnailFor.
void ThumbnailFileStrip::ReloadIndex(int index)
{
    if (!View || index < 0 || index >= View->GetImageCount())
        return;
    // An image item shows the file itself: its new time comes with the entry.
    if (const ConfigEntry* entry = EntryOfIndex(index);
        entry && GetMediaKind(entry->GetPath()) == MediaKindImage)
        View->SetImageFileName(index, Q(entry->GetPath()), entry->lastWriteTime);
    View->ReloadImage(index);
}

void ThumbnailFileStrip::UpdateVideoThumbnailFor(const std::string& path, const Listing* listing,
                                                 const PreparedItems& prepared)
{
    const std::string video = GetVideoOfThumbnail(path);
    if (video.empty())
        return;
    // The item may carry an entry of either listing, so both are tried. In a merge clip.mp4 sorts
    // before clip.mp4.jpg, so by the time the thumbnail is reached the video's item already has
    // its new entry, which the second lookup finds.
    int index = FindIndexOfPath(listing, video);
    if (index < 0 && listing != ListingPtr.get())
        index = FindIndexOfPath(ListingPtr.get(), video);
    // The video's picture as the scan found it: a video gone has none.
    const ConfigEntry* now = ListingPtr->FindEntryByPath(video);
    const auto item = prepared.find(now);
    if (!View || index < 0 || index >= View->GetImageCount() || item == prepared.end())
        return;
    View->SetImageFileName(index, item->second->picture, item->second->pictureTime);
    View->ReloadImage(index);
}

// Scans and merges in one call, so the caller waits for the drive. Unlike AdoptFolderScan it
// merges however many changes there are.
bool ThumbnailFileStrip::MergeRescan()
{
    FolderScan scan = PrepareFolderScan(FilledByName);
    RunFolderScan(scan);
    return MergeListing(std::move(scan.listing), scan.items);
}

// Brings the view from the current listing to the new one without rebuilding it, and returns
// whether any entry was added, removed or got another time, including entries that have no item.
// The items have to belong to the listing passed in and stay alive during the call, since the map
// below points into them.
bool ThumbnailFileStrip::MergeListing(std::unique_ptr<Listing> listed, const std::vector<PreparedItem>& items)
{
    // Kept until the end: the walk reads its entries, and items point to them until they are
    // tagged anew.
    std::unique_ptr<Listing> old = std::move(ListingPtr);
    ListingPtr = std::move(listed);
    IndexListing();
    // What the scan found of each new item's picture: the window's thread
    // asks the drive nothing here, as it may have stopped answering since.
    PreparedItems prepared;
    for (const PreparedItem& item : items)
        prepared[item.entry] = &item;
    // Items are found through a map while the walk runs; removed items go at
    // its end, so the indexes in the map stay right.
    std::unordered_map<const ConfigEntry*, int> indexOf;
    if (View)
        for (int k = 0; k < View->GetImageCount(); ++k)
            indexOf[static_cast<const ConfigEntry*>(View->GetImageTag(k))] = k;
    // Points to a local map, so it has to be reset before this method returns.
    MergeIndex = &indexOf;
    if (View)
        View->BeginAppend();
    std::vector<int> removed;
    const std::vector<ConfigEntry*>& was = old->GetEntries();
    const std::vector<ConfigEntry*>& now = ListingPtr->GetEntries();
    std::size_t i = 0, j = 0;
    bool changed = false;
    // Both listings are sorted by path, so the smaller path is missing on the other side. From a,
    // b to b, c: a is smaller and removed, b matches, and c is left over and added.
    while (i < was.size() || j < now.size()) {
        ConfigEntry* o = i < was.size() ? was[i] : nullptr;
        ConfigEntry* n = j < now.size() ? now[j] : nullptr;
        // Below 0 removed, above 0 added; paths compare as unsigned bytes, like the sort.
        const int order = o && n ? o->fullPath.compare(n->fullPath) : (o ? -1 : 1);
        if (order == 0) {
            const int index = FindIndexOfEntry(o);
            // Also done for an unchanged file, since the old entry is freed at the end. The map is
            // keyed anew for the same reason. An index of -1, for an entry without an item, is
            // ignored.
            SetTagOfIndex(index, n);
            if (index >= 0) {
                indexOf.erase(o);
                indexOf[n] = index;
            }
            if (ZQ_CompareEntryWriteTimes(*o, *n) != 0) {
                changed = true;
                ReloadIndex(index);
                UpdateVideoThumbnailFor(o->fullPath, old.get(), prepared);
                if (o->fullPath == CurrentFile)
                    CurrentFileChanged = true;
            }
            ++i;
            ++j;
        } else if (order < 0) {
            changed = true;
            const int index = FindIndexOfEntry(o);
            if (index >= 0) {
                removed.push_back(index);
                // Only untagged for now; deleting here would shift the later indexes held in the
                // map.
                SetTagOfIndex(index, nullptr);
                indexOf.erase(o);
            }
            UpdateVideoThumbnailFor(o->fullPath, old.get(), prepared);
            if (o->fullPath == CurrentFile)
                CurrentFileChanged = true;
            ++i;
        } else {
            changed = true;
            // Only the scan's items are shown: a video's thumbnail is none.
            if (const auto item = prepared.find(n); item != prepared.end() && View)
                indexOf[n] = AppendPrepared(*item->second);
            UpdateVideoThumbnailFor(n->fullPath, old.get(), prepared);
            ++j;
        }
    }
    MergeIndex = nullptr;
    if (View)
        View->EndAppend();
    // From the highest index down, so that a deletion does not move those still to come: with 2
    // and 5, deleting 2 first would leave the other item at 4.
    std::sort(removed.rbegin(), removed.rend());
    for (int index : removed)
        DeleteIndex(index);
    // No item refers to an old entry any more: those kept were tagged anew and those gone were
    // deleted.
    old.reset();
    return changed;
}

// An item without an entry compares as an empty path and so comes first.
int ThumbnailFileStrip::CompareByName(int a, int b) const
{
    // By reference: a sort makes this call n log n times.
    static const std::string none;
    const ConfigEntry* ea = EntryOfIndex(a);
    const ConfigEntry* eb = EntryOfIndex(b);
    const int c = (ea ? ea->fullPath : none).compare(eb ? eb->fullPath : none);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Looks up every entry once beforehand, so that the comparisons need neither the view nor the
// Known set. The function returned takes indexes as they were at this call and does not check
// them: it has to be used before items are added or removed or the listing is replaced. Copies of
// it share one vector.
std::function<int(int, int)> ThumbnailFileStrip::SortOrder(bool byName) const
{
    const int count = View ? View->GetImageCount() : 0;
    auto entries = std::make_shared<std::vector<const ConfigEntry*>>(std::size_t(count));
    for (int i = 0; i < count; ++i)
        (*entries)[std::size_t(i)] = EntryOfIndex(i);
    return [entries, byName](int a, int b) {
        static const std::string none;
        const ConfigEntry* ea = (*entries)[std::size_t(a)];
        const ConfigEntry* eb = (*entries)[std::size_t(b)];
        // Times 50 and 70 give -1, the older first. Without an entry the time is 0.
        if (!byName) {
            const ZqFileTime ta = ea ? ea->lastWriteTime : 0;
            const ZqFileTime tb = eb ? eb->lastWriteTime : 0;
            if (ta != tb)
                return ta < tb ? -1 : 1;
        }
        const int c = (ea ? ea->fullPath : none).compare(eb ? eb->fullPath : none);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
}

// Has to keep the same order as SortOrder(false) and the sort in RunFolderScan, or items would
// change places depending on which one was used.
int ThumbnailFileStrip::CompareByAge(int a, int b) const
{
    const ConfigEntry* ea = EntryOfIndex(a);
    const ConfigEntry* eb = EntryOfIndex(b);
    const ZqFileTime ta = ea ? ea->lastWriteTime : 0;
    const ZqFileTime tb = eb ? eb->lastWriteTime : 0;
    if (ta != tb)
        return ta < tb ? -1 : 1;
    return CompareByName(a, b);
}

// Keeps the path, as both index and entry may be different after a rescan.
void ThumbnailFileStrip::RememberSelection()
{
    RememberedSelection = GetCurrentFileName();
}

// If the file is gone the selection stays as it is, whereas SelectFile clears it.
bool ThumbnailFileStrip::RestoreSelection()
{
    if (RememberedSelection.empty() || !View)
        return false;
    const int index = FindIndexOfPath(nullptr, RememberedSelection);
    if (index < 0)
        return false;
    View->SetSelectedItem(index);
    View->CenterSelected();
    return true;
}

bool ThumbnailFileStrip::SelectFile(const std::string& path)
{
    if (!View)
        return false;
    if (path.empty()) {
        View->DeSelect();
        return false;
    }
    const int index = FindIndexOfPath(nullptr, path);
    if (index < 0) {
        // The file is not listed here (another folder): the item selected
        // before is no longer what is shown, so nothing stays selected.
        View->DeSelect();
        return false;
    }
    View->SetSelectedItem(index);
    View->CenterSelected();
    return true;
}

std::string ThumbnailFileStrip::GetCurrentFileName() const
{
    return View ? GetFileNameOfIndex(View->SelectedImage()) : std::string();
}

// Returns the number of paths. Selected items without a valid entry are left out, so it can be
// smaller than the number selected.
int ThumbnailFileStrip::GetSelectedFileNames(std::vector<std::string>& files) const
{
    files.clear();
    if (!View)
        return 0;
    for (int index : View->GetMultiSelectedImages()) {
        std::string path = GetFileNameOfIndex(index);
        if (!path.empty())
            files.push_back(std::move(path));
    }
    return int(files.size());
}

std::string ThumbnailFileStrip::GetSelectedFileNamesText() const
{
    std::vector<std::string> files;
    GetSelectedFileNames(files);
    std::string text;
    for (const std::string& f : files) {
        if (!text.empty())
            text += "\n";
        text += f;
    }
    return text;
}

std::vector<std::string> ThumbnailFileStrip::GetDragFileList(bool withCompanions) const
{
    std::vector<std::string> selected;
    GetSelectedFileNames(selected);
    return withCompanions ? WithCompanions(selected) : selected;
}

// Each file is followed by those of its companions that exist at this moment.
std::vector<std::string> ThumbnailFileStrip::WithCompanions(const std::vector<std::string>& files)
{
    std::vector<std::string> list;
    for (const std::string& path : files) {
        list.push_back(path);
        for (const char* ext : CompanionExtensions)
            if (ZQ_FileExists(path + ext))
                list.push_back(path + ext);
    }
    return list;
}

bool ThumbnailFileStrip::StartDragSelectedFiles(bool withCompanions)
{
    return StartDragOfFiles(GetDragFileList(withCompanions));
}

// Returns true once a drag was carried out, even if it was dropped nowhere, as the result of exec
// is not looked at.
bool ThumbnailFileStrip::StartDragOfFiles(const std::vector<std::string>& files)
{
    if (DragInProgress || !View)
        return false;
    if (files.empty())
        return false;
    // exec runs its own event loop until the drop, so another drag could be asked for meanwhile;
    // the flag refuses it.
    DragInProgress = true;
    QList<QUrl> urls;
    for (const std::string& f : files)
        urls.append(ZqPathToFileUrl(f));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    auto* drag = new QDrag(View);
    // The drag takes ownership of the data, and the drag itself has the view as its parent.
    drag->setMimeData(mime);
    // Offers copying only, so the receiver is not invited to move the files away.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    DragInProgress = false;
    return true;
}

int ThumbnailFileStrip::MoveOrDeleteSelectedFiles(const std::string& targetFolder, bool sameFolderMeansDelete)
{
    std::vector<std::string> files;
    GetSelectedFileNames(files);
    return MoveOrDeleteFiles(files, targetFolder, sameFolderMeansDelete);
}

// An empty target folder means the recycle bin. Returns how many files succeeded; companions are
// not counted, and a failure does not stop the rest.
int ThumbnailFileStrip::MoveOrDeleteFiles(const std::vector<std::string>& files,
                                          const std::string& targetFolder, bool sameFolderMeansDelete)
{
    int done = 0;
    for (const std::string& path : files) {
        std::string target = targetFolder;
        // Moving a file into the folder it is already in is turned into a deletion when the caller
        // wants that; this is decided for each file, as they may come from different folders.
        if (!target.empty() && sameFolderMeansDelete && sameFolder(target, folderOf(path)))
            target.clear();
        if (MoveOrDeleteFileWithCompanions(path, target))
            ++done;
    }
    return done;
}

bool ThumbnailFileStrip::MoveOrDeleteFileWithCompanions(const std::string& path,
                                                        const std::string& targetFolder)
{
    std::string movedTo;
    // On failure the companions are still dealt with if the file itself has vanished, since they
    // would otherwise be left behind; the result is false all the same.
    const bool done = MoveOrDeleteFile(path, targetFolder, &movedTo);
    // A file still in place keeps its companions beside it.
    if (!done && anythingAt(path))
        return false;
    for (const char* ext : {".jpg", ".txt", ".dat"}) {
        const std::string companion = path + ext;
        if (!ZQ_FileExists(companion))
            continue;
        // Without a new name to follow, the companion is recycled or moved under its own name,
        // just as the file was meant to be.
        if (targetFolder.empty() || movedTo.empty()) {
            if (targetFolder.empty())
                ZQ_RecycleFile(companion, true);
            else
                MoveOrDeleteFile(companion, targetFolder);
            continue;
        }
        // Follow the name the file got; a stale companion there is kept.
        std::string to = movedTo + ext;
        // If the file arrived as /new/clip_1.mp4, its clip.mp4.jpg becomes /new/clip_1.mp4.jpg, so
        // the pair still matches by name.
        ZQ_RenameFileToUnusedName(companion, to);
    }
    return done;
}

bool ThumbnailFileStrip::MoveOrDeleteFile(const std::string& path, const std::string& targetFolder,
                                          std::string* movedTo)
{
    // A file that does not exist counts as failed and is not passed on to be recycled.
    if (targetFolder.empty())
        return ZQ_FileExists(path) && ZQ_RecycleFile(path, true);
    return ZQ_MoveFileToFolder(path, targetFolder, movedTo);
}
