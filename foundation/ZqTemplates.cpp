/*
 * Turns folder and name templates into paths that can be written to. ZQ_BuildFileNameFromTemplate
 * holds both as lists of pieces, so that text put in for a token is not expanded or altered by
 * later steps; it then moves folders out of the name, creates the folder and can pass the path to
 * ZQ_ReplaceNumToken for an unused number. ZQ_ResolveFolderPath handles a lone folder as a plain
 * string and leaves date fields in its result, which ZQ_ResolvedFolderOnDisk expands when the disk
 * is touched. Folder creation goes through one replaceable function shared by the whole program.
 */
#include "foundation/ZqTemplates.h"

#include "foundation/ZqConfigDir.h"
#include "foundation/ZqErrorReport.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFolderListing.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqWriteFaults.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Includes the candidate without a number, so 998 is the highest number tried.
constexpr int kNumberCandidates = 999;

// An empty folder leaves its token standing instead of removing it; a null topFolder means that
// %TOPDIR% does not apply.
void replaceFolderTokens(std::string& text, const std::string& configFolder, const std::string& currentFolder,
                         const std::string* topFolder)
{
    if (!configFolder.empty())
        ZQ_ReplaceAll(text, "%CONFIGDIR%", configFolder, false);
    if (!currentFolder.empty())
        ZQ_ReplaceAll(text, "%CURDIR%", currentFolder, false);
    if (topFolder && !topFolder->empty())
        ZQ_ReplaceAll(text, "%TOPDIR%", *topFolder, false);
}

// A name or folder being built, as pieces of template text (tokens expanded
// there, made safe in names) and pieces put in as they are.
struct Piece {
    // The code only asks whether a piece is Template; the other two kinds are shielded alike from
    // expansion and from being made safe.
    enum Kind { Template, Real, Identifier };
    std::string text;
    Kind kind;
};
using Pieces = std::vector<Piece>;

std::string flatten(const Pieces& pieces)
{
    std::string text;
    for (const Piece& piece : pieces)
        text += piece.text;
    return text;
}

// Replaces token in the template pieces by a piece of the given kind.
int replaceInTemplate(Pieces& pieces, const std::string& token, const std::string& replacement,
                      Piece::Kind kind)
{
    // "a%num%b" is split into "a", the replacement and "b". A replacement of kind Template melts
    // back into its neighbours, any other kind stays a piece of its own. The count includes tokens
    // replaced by an empty text.
    int count = 0;
    Pieces out;
    for (Piece& piece : pieces) {
        if (piece.kind != Piece::Template) {
            out.push_back(std::move(piece));
            continue;
        }
        std::size_t start = 0;
        // The search goes on behind the token and never looks into the replacement, so it ends
        // even when the replacement contains the token.
        for (std::size_t found; (found = piece.text.find(token, start)) != std::string::npos;
             start = found + token.size()) {
            out.push_back({piece.text.substr(start, found - start), Piece::Template});
            out.push_back({replacement, kind});
            ++count;
        }
        out.push_back({piece.text.substr(start), Piece::Template});
    }
    // Neighbouring template pieces join again, so a token can span them.
    pieces.clear();
    for (Piece& piece : out) {
        // An empty replacement disappears here, which lets the template text on both sides of it
        // join.
        if (piece.text.empty())
            continue;
        if (!pieces.empty() && pieces.back().kind == Piece::Template && piece.kind == Piece::Template)
            pieces.back().text += piece.text;
        else
            pieces.push_back(std::move(piece));
    }
    return count;
}

void replaceFolderTokens(Pieces& pieces, const std::string& configFolder, const std::string& currentFolder,
                         const std::string* topFolder)
{
    // Put in as Real so that a '%' in a folder's own name is not taken for a date field later.
    if (!configFolder.empty())
        replaceInTemplate(pieces, "%CONFIGDIR%", configFolder, Piece::Real);
    if (!currentFolder.empty())
        replaceInTemplate(pieces, "%CURDIR%", currentFolder, Piece::Real);
    if (topFolder && !topFolder->empty())
        replaceInTemplate(pieces, "%TOPDIR%", *topFolder, Piece::Real);
}

// Each template piece is expanded alone, so a pair of '%' cannot reach across an inserted value.
template <typename Expand> void expandInTemplate(Pieces& pieces, Expand expand)
{
    for (Piece& piece : pieces) {
        if (piece.kind == Piece::Template)
            piece.text = expand(piece.text);
    }
}

// The longest leading part that names an existing folder becomes real.
void keepExistingFolderPrefix(Pieces& pieces)
{
    const std::string text = flatten(pieces);
    // Cut positions from longest to shortest. "/data/100%Done/%Y" gives 17, 14, 5 and 1; if
    // "/data/100%Done" exists and the whole does not, 14 is kept and only "/%Y" remains a
    // template.
    std::vector<std::size_t> ends{text.size()};
    for (std::size_t slash = text.rfind('/'); slash != std::string::npos;
         slash = slash == 0 ? std::string::npos : text.rfind('/', slash - 1))
        ends.push_back(slash == 0 ? 1 : slash);
    std::size_t keep = 0;
    for (const std::size_t end : ends) {
        if (end > 0 && ZQ_DirectoryExists(text.substr(0, end))) {
            keep = end;
            break;
        }
    }
    if (keep == 0)
        return;
    Pieces out{{text.substr(0, keep), Piece::Real}};
    // pos is the offset of the piece in the flat text. Pieces inside the kept part are dropped,
    // and one that straddles its end keeps its tail and its kind.
    std::size_t pos = 0;
    for (Piece& piece : pieces) {
        const std::size_t from = std::max(pos, keep);
        const std::size_t end = pos + piece.text.size();
        if (end > from)
            out.push_back({piece.text.substr(from - pos), piece.kind});
        pos = end;
    }
    pieces = std::move(out);
}

// Drops the last component of a folder; the root stays the root.
void dropLastComponent(std::string& folder)
{
    const bool absolute = !folder.empty() && folder[0] == '/';
    std::string last;
    ZQ_SplitOffLastField(folder, last, '/');
    // Splitting "/a" leaves an empty folder, which would turn an absolute path into a relative
    // one.
    if (folder.empty() && absolute)
        folder = "/";
}

// Takes a name that is free now; with reserve it is created exclusively, so a
// name taken meanwhile by someone else moves the search on.
enum class Claim { Taken, Free };

Claim claim(const std::string& candidate, bool reserve, const ZqNameTaken& taken)
{
    // taken is optional; it lets the caller rule out names that are not on the disk.
    if (ZQ_PathEntryExists(candidate) || (taken && taken(candidate)))
        return Claim::Taken;
    // Nothing is created here, so the name is free only at this moment.
    if (!reserve)
        return Claim::Free;
    // A fault injected for the create step is treated like a failed open: the search ends with
    // this name and errno is set.
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Create)) {
        errno = err;
        return Claim::Free;
    }
    // O_EXCL makes the check and the creation one step, so two callers cannot both get the name.
    // The empty file stays behind for the caller to fill.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return Claim::Free;
    }
    // Any other failure shows when the caller writes the file.
    return errno == EEXIST ? Claim::Taken : Claim::Free;
}

} // namespace

std::string ZQ_StripPathSeparators(std::string path)
{
    ZQ_StripTrailingSlash(path);
    return path;
}

std::string ZQ_CombinePaths(std::string relativePath, std::string baseFolder)
{
    relativePath = ZQ_StripPathSeparators(relativePath);
    baseFolder = ZQ_StripPathSeparators(baseFolder);
    // An absolute path wins and the base is ignored.
    if (!ZQ_IsRelativePath(relativePath.c_str()))
        return relativePath;
    // Only leading "." and ".." are worked off: "../../img" on "/home/ann/x" gives "/home/img",
    // while "a/../b" stops at "a" and is joined as written. The split uses a copy, so the first
    // real component is still in relativePath after the break.
    while (!relativePath.empty()) {
        std::string rest = relativePath;
        std::string component;
        ZQ_SplitOffFirstField(rest, component, '/');
        if (component == "..")
            dropLastComponent(baseFolder);
        else if (!(component == "." || component.empty()))
            break;
        relativePath = rest;
    }
    if (relativePath.empty())
        return baseFolder;
    return ZqJoinPath(baseFolder, relativePath);
}

namespace {

// Empty until a creator is set, and createFolder then uses ZQ_CreateDirectoryPath. No lock guards
// it, so set it before other threads create folders.
std::function<bool(const std::string&)>& folderCreator()
{
    static std::function<bool(const std::string&)> creator;
    return creator;
}

bool createFolder(const std::string& folder)
{
    return folderCreator() ? folderCreator()(folder) : ZQ_CreateDirectoryPath(folder);
}

} // namespace

void ZQ_SetTemplateFolderCreator(std::function<bool(const std::string& folder)> creator)
{
    folderCreator() = std::move(creator);
}

std::string ZQ_ResolveFolderPath(std::string path, const std::string& defaultPath,
                                 const std::string& baseFolder, const std::string& configFolder,
                                 const std::string& currentFolder, const std::string& topFolder, bool create)
{
    if (path.empty())
        path = defaultPath;
    path = ZQ_ExpandEnvVars(ZqForwardSlashes(path));
    replaceFolderTokens(path, configFolder, currentFolder, &topFolder);
    // Tested after the expansion, since a token such as "%CURDIR%" can make the path absolute.
    if (ZQ_IsRelativePath(path.c_str()))
        path = ZQ_CombinePaths(path, baseFolder);
    // A failure is only reported; the path is returned all the same.
    if (create && !ZQ_CreateResolvedFolder(path))
        ZQ_ReportError("Error creating non-existing directory: '" + ZQ_ResolvedFolderOnDisk(path) + "'.", "Error");
    return path;
}

std::string ZQ_ResolvedFolderOnDisk(const std::string& path)
{
    return path.find('%') != std::string::npos ? ZQ_ExpandDateTokens(ZQ_ExpandEnvVars(path)) : path;
}

bool ZQ_CreateResolvedFolder(const std::string& path)
{
    const std::string folder = ZQ_ResolvedFolderOnDisk(path);
    return ZQ_DirectoryExists(folder) || createFolder(folder);
}

// With findUnused the result is empty when all candidates are taken. Without it nothing is
// checked, and a "_NUM_" stays in the name.
std::string ZQ_BuildFileNameFromTemplate(const std::string& configFolder, const std::string& currentFolder,
                                         const std::string& topFolder, std::string folderTemplate,
                                         std::string extension, std::string nameTemplate,
                                         std::string identifier, int number, bool findUnused,
                                         bool identifierPrefix, bool expandDates, bool reserve,
                                         const ZqNameTaken& taken, NameFolders nameFolders)
{
    // Tokens are expanded only in what the user typed as a template; real
    // folders and the identifier are put in as they are, and only the name
    // template and the identifier are made safe.
    Pieces n{{ZqForwardSlashes(nameTemplate), Piece::Template}};
    Pieces f{{ZqForwardSlashes(folderTemplate), Piece::Template}};
    // Made safe now, because inserted pieces are skipped when the name is cleaned below.
    const std::string id = ZqIdentifierAsName(identifier);

    // 7 becomes "0007". With -1 the token stays and later marks the place for the search number.
    if (number != -1)
        replaceInTemplate(n, "%num%", ZQ_IntToZeroPaddedText(number, 4), Piece::Template);
    expandInTemplate(n, ZQ_ExpandEnvVars);
    expandInTemplate(f, ZQ_ExpandEnvVars);
    replaceFolderTokens(n, configFolder, currentFolder, nullptr);
    replaceFolderTokens(f, configFolder, currentFolder, &topFolder);

    int replaced = 0;
    // The underscores belong to the identifier: with "cat", "img%_IDENTIFIER%" gives "img_cat",
    // and with no identifier just "img".
    replaced += replaceInTemplate(n, "%IDENTIFIER%", id, Piece::Identifier);
    replaced += replaceInTemplate(n, "%_IDENTIFIER%", id.empty() ? id : "_" + id, Piece::Identifier);
    replaced += replaceInTemplate(n, "%IDENTIFIER_%", id.empty() ? id : id + "_", Piece::Identifier);
    replaced += replaceInTemplate(n, "%_IDENTIFIER_%", id.empty() ? id : "_" + id + "_", Piece::Identifier);
    // Only a template without an identifier token gets the prefix: "img" becomes "cat_img", and an
    // empty template becomes "cat".
    if (!id.empty() && replaced == 0 && identifierPrefix) {
        const bool emptyName = flatten(n).empty();
        n.insert(n.begin(), {emptyName ? id : id + "_", Piece::Identifier});
    }

    replaceInTemplate(n, "//", "/", Piece::Template);
    replaceInTemplate(f, "//", "/", Piece::Template);
    // Must precede the dates: strftime would read the "%n" of "%num%" as a newline.
    replaceInTemplate(n, "%num%", "_NUM_", Piece::Template);

    // Folders that exist are real names, whatever they hold ("100%Done").
    keepExistingFolderPrefix(f);
    // An absolute name template carries its own folder, which needs the same protection before the
    // dates are expanded.
    if (flatten(n).starts_with('/'))
        keepExistingFolderPrefix(n);
    if (expandDates) {
        expandInTemplate(n, [](const std::string& text) { return ZQ_ExpandDateTokens(text); });
        expandInTemplate(f, [](const std::string& text) { return ZQ_ExpandDateTokens(text); });
    }

    std::string name;
    for (const Piece& piece : n)
        name += piece.kind == Piece::Template ? ZQ_MakeSafeFileName(piece.text, false, '/') : piece.text;
    std::string folder = flatten(f);

    // Folders written into the name template move into the folder.
    if (nameFolders == NameFolders::Drop) {
        folder = ZQ_StripPathSeparators(folder);
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
            name.erase(0, slash + 1);
        // A template of folders only ("%Y/%m/") still names the file.
        if (name.empty())
            name = id;
    } else if (ZQ_IsRelativePath(name.c_str())) {
        folder = ZQ_StripPathSeparators(folder);
        // Name "2024/cat" in folder "/shots" becomes "cat" in "/shots/2024".
        if (name.find('/') != std::string::npos) {
            std::string last;
            ZQ_SplitOffLastField(name, last, '/');
            folder = ZqJoinPath(folder, ZQ_StripPathSeparators(name));
            name = last;
        }
    } else {
        // An absolute name replaces the folder: "/x/cat" gives "/x" and "cat". For "/cat" the
        // split leaves nothing in front, which stands for the root.
        std::string last;
        ZQ_SplitOffLastField(name, last, '/');
        folder = name.empty() ? std::string("/") : ZQ_StripPathSeparators(name);
        name = last;
    }

    if (!folder.empty()) {
        if (ZQ_IsRelativePath(folder.c_str()))
            folder = ZQ_CombinePaths(folder, std::string());
        // A failure is reported but does not stop the build; the path is still returned.
        if (!ZQ_DirectoryExists(folder) && !createFolder(folder))
            ZQ_ReportError("Error creating non-existing directory: '" + folder + "'.", "Error");
    }

    const std::string path = ZqJoinPath(folder, name);
    // Callers pass the extension without its dot; it is neither expanded nor made safe.
    if (!extension.empty())
        extension = "." + extension;
    if (findUnused)
        return ZQ_ReplaceNumToken(path, extension, reserve, taken);
    return path + extension;
}

// The length is kept when a name of dots only is replaced, so ".." becomes "__".
std::string ZqIdentifierAsName(const std::string& identifier)
{
    std::string name = ZQ_MakeSafeFileName(identifier, false, '_');
    // "." and ".." would still move up or stay in place.
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
        name.assign(name.size(), '_');
    return name;
}

std::string ZQ_ReplaceNumToken(const std::string& pathWithoutExtension, const std::string& extension,
                               bool reserve, const ZqNameTaken& taken)
{
    // Only the first "_NUM_" is filled in.
    const std::size_t token = pathWithoutExtension.find("_NUM_");
    for (int i = 0; i < kNumberCandidates; ++i) {
        const std::string number = i == 0 ? std::string() : ZQ_IntToZeroPaddedText(i, 3);
        std::string candidate;
        if (token != std::string::npos) {
            std::size_t start = token;
            // The first try has no number, so the underscore before it goes too: "cat__NUM_" gives
            // "cat", then "cat_001", "cat_002". "cat_NUM_" gives "cat", then "cat001".
            if (i == 0 && start > 0 && pathWithoutExtension[start - 1] == '_')
                --start;
            candidate =
                pathWithoutExtension.substr(0, start) + number + pathWithoutExtension.substr(token + 5);
        } else {
            candidate = pathWithoutExtension + number;
        }
        candidate += extension;
        if (claim(candidate, reserve, taken) == Claim::Free)
            return candidate;
    }
    // Every candidate was taken; callers must test for the empty text before they use the result.
    return std::string();
}

std::string ZQ_FindUnusedNumberedFileName(const std::string& path)
{
    std::string folder, name, ext;
    ZQ_SplitPath(path, folder, name, ext);
    // The folder of a file directly under the root arrives empty; without the '/' the new name
    // would lose its place there.
    if (folder.empty() && !path.empty() && path[0] == '/')
        folder = "/";
    return ZQ_ReplaceNumToken(ZqJoinPath(folder, name), ext.empty() ? std::string() : "." + ext);
}
