#pragma once

#include "foundation/ConfigEntry.h"
#include "foundation/ZqConfigManager.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ThumbnailView;

// Media kinds by extension (lower-cased, with its dot).
enum MediaKind { MediaKindImage = 0, MediaKindVideo = 1, MediaKindOther = 2 };

// Binds the thumbnail view to the media files of one folder: one item per
// image or video (a video's own thumbnail picture is never an item), kept in
// step with the folder by a merge refresh that touches only what changed.
// Also moves, trashes and drags files together with their companions (the
// full name followed by ".jpg", ".dat" or ".txt").
class ThumbnailFileStrip {
public:
    using Listing = ZqConfigManager<ConfigEntry>;

    ThumbnailFileStrip();
    ~ThumbnailFileStrip();
    ThumbnailFileStrip(const ThumbnailFileStrip&) = delete;
    ThumbnailFileStrip& operator=(const ThumbnailFileStrip&) = delete;

    void SetView(ThumbnailView* view) { View = view; }
    ThumbnailView* GetView() const { return View; }
    void SetDirectories(const std::string& folders) { Directories = folders; }
    const std::string& GetDirectories() const { return Directories; }
    void SetPatterns(const std::string& patterns) { Patterns = patterns; }
    void SetVideoPlaceholderImage(const std::string& path) { VideoPlaceholderImage = path; }
    void SetCurrentFile(const std::string& path);
    bool GetCurrentFileChanged() const { return CurrentFileChanged; }
    const Listing& GetListing() const { return *ListingPtr; }

    static MediaKind GetMediaKind(const std::string& path);
    // The video of a video's thumbnail picture ("clip.avi.jpg" -> "clip.avi"),
    // else the empty text.
    static std::string GetVideoOfThumbnail(const std::string& path);

    // One item as it will be shown, made with the listing.
    struct PreparedItem {
        ConfigEntry* entry = nullptr;
        QString picture;
        qint64 pictureTime = 0;
        QString caption;
        bool yellowCaption = false;
    };
    // A listing of the folder made away from the view: Prepare on the GUI
    // thread, Run on any thread (it also makes the items, in the order shown,
    // and looks at video thumbnails), Adopt on the GUI thread again. Every
    // Prepare makes the scans prepared before it stale, as does a listing
    // made here or pointing the strip elsewhere.
    struct FolderScan {
        std::string directories;
        std::string patterns;
        std::string placeholder;
        bool byName = false;
        unsigned generation = 0;
        std::unique_ptr<Listing> listing;
        std::vector<PreparedItem> items;
    };
    FolderScan PrepareFolderScan(bool byName = false);
    static void RunFolderScan(FolderScan& scan);
    enum class Adoption { Stale, Merged, Filling };
    // Merged: a few changes to the folder shown went into the items in place
    // (allowed by mergeChanges); Filling: the items are made anew, a step at
    // a time through FillMore().
    Adoption AdoptFolderScan(FolderScan& scan, bool mergeChanges = false);
    // Appends up to count more items of the adopted listing; false once all
    // are in (or the fill was overtaken by another listing).
    bool FillMore(int count);
    bool IsFilling() const { return !FillQueue.empty(); }
    // The items of the last fill came in the order of that sort already.
    bool FilledInOrder(bool byName) const { return FilledByName == byName; }
    // Whether the last merge changed anything.
    bool LastMergeChanged() const { return MergeChanged; }
    // Changes beyond which an adopted listing is filled anew instead of merged.
    static constexpr int MergeLimit = 300;

    void RebuildFromFolder();
    bool RefreshFromFolder();
    bool MergeRescan();
    void RescanFolder();
    void FillView();
    int AddFileToView(const std::string& path, ConfigEntry* entry);
    void ClearEntries();

    std::string GetFileNameOfIndex(int index) const;
    std::string GetTagPath(int index) const;
    int FindIndexOfEntry(const ConfigEntry* entry) const;
    int FindIndexOfPath(const Listing* listing, const std::string& path) const;
    void SetTagOfIndex(int index, ConfigEntry* entry);
    void DeleteIndex(int index);
    void ReloadIndex(int index);

    // Sort comparisons of two item indexes (-1, 0, 1): full paths as unsigned
    // bytes; listed last-write times (older first, unreadable as 0) with the
    // path breaking ties, so the order is strict and needs no disk access.
    int CompareByName(int a, int b) const;
    int CompareByAge(int a, int b) const;
    // The same order for a whole sort: each item's entry is looked up once.
    std::function<int(int, int)> SortOrder(bool byName) const;

    void RememberSelection();
    bool RestoreSelection();
    bool HasRememberedSelection() const { return !RememberedSelection.empty(); }
    bool SelectFile(const std::string& path);
    std::string GetCurrentFileName() const;
    int GetSelectedFileNames(std::vector<std::string>& files) const;
    std::string GetSelectedFileNamesText() const;

    // The files a drag of the selection carries, in order: each selected
    // file, with companions followed by those of its companions that exist.
    std::vector<std::string> GetDragFileList(bool withCompanions) const;
    // The same for files given (touches no view: runs on any thread).
    static std::vector<std::string> WithCompanions(const std::vector<std::string>& files);
    // Runs a copy drag of the selection; false when none was carried out.
    bool StartDragSelectedFiles(bool withCompanions);
    // Runs a copy drag of these files; false when none was carried out.
    bool StartDragOfFiles(const std::vector<std::string>& files);

    // Moves every selected file with its companions into targetFolder; an
    // empty target (or, with sameFolderMeansDelete, the files' own folder)
    // sends them to the desktop trash. Returns how many selected files went.
    int MoveOrDeleteSelectedFiles(const std::string& targetFolder, bool sameFolderMeansDelete);
    // The same for files given (touches no view: runs on any thread).
    static int MoveOrDeleteFiles(const std::vector<std::string>& files, const std::string& targetFolder,
                                 bool sameFolderMeansDelete);
    // The file, then its existing companions, which follow the name the file
    // got (a taken name is never replaced: the file gets a numbered one).
    // Companions stay when the file could not be moved and still exists.
    static bool MoveOrDeleteFileWithCompanions(const std::string& path, const std::string& targetFolder);
    // Moves into targetFolder (never onto a taken name, never onto itself) or,
    // with an empty target, into the desktop trash; movedTo gets the new path.
    static bool MoveOrDeleteFile(const std::string& path, const std::string& targetFolder,
                                 std::string* movedTo = nullptr);

    static const char* const CompanionExtensions[3]; // ".jpg", ".dat", ".txt"

    // The listing entry an item stands for, nullptr for none.
    ConfigEntry* EntryOfIndex(int index) const;

private:
    void IndexListing();
    using PreparedItems = std::unordered_map<const ConfigEntry*, const PreparedItem*>;
    bool MergeListing(std::unique_ptr<Listing> listed, const std::vector<PreparedItem>& items);
    int AppendPrepared(const PreparedItem& item);
    void UpdateVideoThumbnailFor(const std::string& path, const Listing* listing, const PreparedItems& prepared);
    static void ScanInto(Listing& listing, const std::string& directories, const std::string& patterns);

    std::string Directories;
    std::string Patterns;
    ThumbnailView* View = nullptr;
    std::string VideoPlaceholderImage;
    std::unique_ptr<Listing> ListingPtr;
    // The listing's entries, for constant-time tag checks.
    std::unordered_set<const ConfigEntry*> Known;
    // While a merge runs: item index of each entry (old and new).
    std::unordered_map<const ConfigEntry*, int>* MergeIndex = nullptr;
    std::string RememberedSelection;
    std::string CurrentFile;
    bool CurrentFileChanged = false;
    // Counts the listings made here, so that an older scan is not adopted.
    unsigned ScanGeneration = 0;
    // The items of the adopted listing still to be appended, from FillAt on.
    std::vector<PreparedItem> FillQueue;
    std::size_t FillAt = 0;
    unsigned FillGeneration = 0;
    bool FilledByName = false;
    bool MergeChanged = false;
    static bool DragInProgress;
};
