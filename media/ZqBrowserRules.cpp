/*
 * Decides, without widgets, how thumbnails fit a pane, where deleted files go, which command opens
 * a file, and what happens to the companions named after a file. The functions are static and
 * share no state beyond the disk they look at. CompanionsToCarry() finds the companions,
 * CarryCompanions() acts on that list, and DropFiles() calls on it once a file has been copied.
 * RenameWithCompanions() goes through the extensions itself, because its companions must follow
 * the name the file really got.
 */
#include "media/ZqBrowserRules.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "media/ThumbnailFileStrip.h"
#include "platform/ZqFileOperations.h"

#include <algorithm>
#include <sys/stat.h>

ZqBrowserRules::ThumbnailFit ZqBrowserRules::FitThumbnail(int paneWidth, int horizontalBorder, int mode,
                                                          unsigned minWidth, unsigned maxWidth,
                                                          unsigned manualWidth)
{
    // Kept signed until it is clamped: a pane narrower than its borders gives a negative number,
    // which read as unsigned would become a huge width.
    const int availSigned = paneWidth - (2 * horizontalBorder + 20);
    const unsigned avail = availSigned > 0 ? unsigned(availSigned) : 0;
    unsigned width = avail;
    switch (mode) {
    case 1:
        width = std::max(avail / 2, 8u);
        break;
    case 2:
        width = manualWidth <= avail ? manualWidth : avail;
        break;
    case 3:
        width = manualWidth;
        break;
    default:
        break;
    }
    if (width < minWidth)
        width = minWidth;
    // Splits an overly wide thumbnail into columns that still fill the pane. With 700 available in
    // mode 0, a minimum of 100 and a maximum of 200, k is 3 and the width 233, which gives 3
    // columns. The result may therefore lie above maxWidth.
    if (maxWidth > 0 && minWidth > 8 && width >= 2 * maxWidth) {
        const unsigned k = width / maxWidth;
        width /= k;
    }
    // This floor also keeps the column count below from dividing by zero, for example with a
    // manual width of 0.
    if (width < 8)
        width = 8;
    // Guard against absurd option values: a thumbnail wider than any screen.
    width = std::min(width, 16384u);
    ThumbnailFit fit;
    fit.width = int(width);
    fit.height = int(double(width) / 1.6);
    fit.columns = std::max(1, int(avail / width));
    return fit;
}

std::string ZqBrowserRules::TrashFolder(bool useSystemTrash, const std::string& trashOption,
                                        const std::string& currentFolder, const std::string& topFolder,
                                        const std::string& configFolder)
{
    if (useSystemTrash)
        return std::string();
    std::string current = ZQ_StripOuterSlashes(currentFolder);
    std::string parent = current;
    std::string last;
    ZQ_SplitOffLastToken(parent, last, "/", false);
    if (parent.empty() && !current.empty() && current[0] == '/')
        parent = "/";
    const std::string option = ZqForwardSlashes(trashOption);
    // The option is resolved as seen from the parent folder first. If that yields the current
    // folder, the user is already inside the trash, and the empty result avoids a further trash
    // folder within it.
    const std::string fromParent =
        ZQ_ResolveFolderPath(option, "Trash", parent, configFolder, parent, topFolder, false);
    if (ZQ_StripOuterSlashes(fromParent) == current)
        return std::string();
    return ZQ_ResolveFolderPath(option, "Trash", currentFolder, configFolder, currentFolder, topFolder,
                                false);
}

std::vector<std::string> ZqBrowserRules::SplitArguments(const std::string& commandLine)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, any = false;
    for (char c : commandLine) {
        if (c == '"') {
            inQuotes = !inQuotes;
            // A quote alone starts an argument, so "" yields an empty one, while a"b c"d stays the
            // single argument ab cd. A quote left open runs to the end of the line.
            any = true;
        } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (any)
                args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args.push_back(current);
    return args;
}

std::vector<std::string> ZqBrowserRules::ExternalCommand(const std::string& commandTemplate,
                                                         const std::string& path)
{
    std::vector<std::string> args = SplitArguments(commandTemplate);
    if (args.empty())
        return args;
    // An unquoted program path with blanks: the longest leading run of words
    // that names an existing file is the program.
    if (!ZQ_FileExists(args[0]))
        for (std::size_t k = args.size() - 1; k >= 1; --k) {
            // For /opt/my viewer/run -f the whole line is tried first, then "/opt/my viewer/run";
            // if that exists, it becomes args[0] and -f stays an argument. Words are rejoined with
            // single blanks. If nothing matches, the words stay as they were split.
            std::string joined = args[0];
            for (std::size_t i = 1; i <= k; ++i)
                joined += " " + args[i];
            if (ZQ_FileExists(joined)) {
                args.erase(args.begin() + 1, args.begin() + std::ptrdiff_t(k) + 1);
                args[0] = joined;
                break;
            }
        }
    bool placed = false;
    for (std::string& arg : args) {
        std::string out;
        std::size_t from = 0, at;
        // The search goes on in arg behind the marker, not in out, so a "$$1" within the path
        // itself is not replaced again.
        while ((at = arg.find("$$1", from)) != std::string::npos) {
            out += arg.substr(from, at - from);
            out += path;
            from = at + 3;
            placed = true;
        }
        out += arg.substr(from);
        arg = out;
    }
    if (!placed)
        args.push_back(path);
    return args;
}

std::vector<std::string> ZqBrowserRules::CompanionsToCarry(const std::vector<std::string>& files)
{
    std::vector<std::string> list;
    for (const std::string& file : files)
        for (const char* ext : {".jpg", ".dat", ".txt"}) {
            // The extension is added to the full name: clip.mp4 has clip.mp4.jpg, not clip.jpg.
            // The two searches below keep a companion from being handled twice.
            const std::string companion = file + ext;
            if (ZQ_FileExists(companion) && std::find(files.begin(), files.end(), companion) == files.end() &&
                std::find(list.begin(), list.end(), companion) == list.end())
                list.push_back(companion);
        }
    return list;
}

bool ZqBrowserRules::RenameWithCompanions(const std::string& path, const std::string& newPath,
                                          std::string& usedPath)
{
    usedPath = newPath;
    // The call may change usedPath to a free name, so the companions below are named after
    // usedPath and not newPath. They are not touched when this rename fails.
    if (!ZQ_RenameFileToUnusedName(path, usedPath))
        return false;
    for (const char* ext : {".dat", ".txt", ".jpg"}) {
        if (!ZQ_FileExists(path + ext))
            continue;
        std::string to = usedPath + ext;
        ZQ_RenameFileToUnusedName(path + ext, to);
    }
    return true;
}

void ZqBrowserRules::CarryCompanions(const std::string& kind, const std::string& destination,
                                     const std::vector<std::string>& files)
{
    // Companions are looked up by the source names, so the files themselves may already be gone.
    // An unknown kind does nothing.
    for (const std::string& companion : CompanionsToCarry(files)) {
        if (kind == "copy") {
            const std::size_t slash = companion.rfind('/');
            ZQ_CopyFileAnsi(companion, destination + "/" + companion.substr(slash + 1), true);
        } else if (kind == "move") {
            ZQ_MoveFileToFolder(companion, destination);
        } else if (kind == "delete") {
            ZQ_RecycleFile(companion, true);
        }
    }
}

int ZqBrowserRules::DropFiles(bool move, const std::string& destination,
                              const std::vector<std::string>& files)
{
    auto listed = [&files](const std::string& f) {
        return std::find(files.begin(), files.end(), f) != files.end();
    };
    int done = 0;
    for (const std::string& file : files) {
        // A companion that came along with its file travels with it.
        const std::size_t dot = file.rfind('.');
        // With clip.mp4 and clip.mp4.jpg both dropped, the picture is skipped here and not
        // counted; it goes along on clip.mp4's turn. Dropped alone, it is treated as a file of its
        // own.
        if (dot != std::string::npos && listed(file.substr(0, dot)) &&
            (file.compare(dot, std::string::npos, ".jpg") == 0 ||
             file.compare(dot, std::string::npos, ".dat") == 0 ||
             file.compare(dot, std::string::npos, ".txt") == 0))
            continue;
        if (!ZQ_FileExists(file))
            continue;
        if (move) {
            done += ThumbnailFileStrip::MoveOrDeleteFileWithCompanions(file, destination) ? 1 : 0;
        } else {
            const std::size_t slash = file.rfind('/');
            if (ZQ_CopyFileAnsi(file, destination + "/" + file.substr(slash + 1), true)) {
                ++done;
                // Only this one file is passed: with the whole list, CompanionsToCarry() would
                // leave out the companions that were skipped above.
                CarryCompanions("copy", destination, {file});
            }
        }
    }
    return done;
}

std::string ZqBrowserRules::MakeNewSubFolder(const std::string& parent, std::string& tried)
{
    // Bytes throughout: the parent's name need not be UTF-8.
    const std::string base = parent + "/New Folder";
    tried = base;
    for (int n = 2; ZQ_PathEntryExists(tried); ++n)
        tried = base + " (" + std::to_string(n) + ")";
    // If another program takes the name after the check, mkdir fails and the result is empty, so
    // an existing folder is not reported as newly made.
    return ::mkdir(tried.c_str(), 0777) == 0 ? tried : std::string();
}
