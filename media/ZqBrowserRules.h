#pragma once

#include <string>
#include <vector>

// The browser's rules that need no widgets: thumbnail sizing, the trash
// folder, external commands, companions of tree operations and renames.
class ZqBrowserRules {
public:
    struct ThumbnailFit {
        int width = 8;
        int height = 5;
        int columns = 1;
    };
    // Thumbnail size for a left pane of paneWidth pixels; mode 0 fit, 1 two
    // columns, 2 manual but shrink, 3 manual. The option values are read as
    // unsigned numbers.
    static ThumbnailFit FitThumbnail(int paneWidth, int horizontalBorder, int mode, unsigned minWidth,
                                     unsigned maxWidth, unsigned manualWidth);

    // Where deleted files go: empty for the desktop trash (the option says
    // so, or the current folder is the trash folder itself).
    static std::string TrashFolder(bool useSystemTrash, const std::string& trashOption,
                                   const std::string& currentFolder, const std::string& topFolder,
                                   const std::string& configFolder);

    // The program and arguments of an external viewer or player: the template
    // is split into arguments first (double quotes group, and are dropped),
    // then every "$$1" is replaced by the path inside its argument; without
    // any "$$1" the path is one more argument. Empty for an empty template.
    static std::vector<std::string> ExternalCommand(const std::string& commandTemplate,
                                                    const std::string& path);
    // Splits a command line into arguments the way the Windows shell does
    // for quotes: blanks separate, double quotes group and are removed.
    static std::vector<std::string> SplitArguments(const std::string& commandLine);

    // The companions (".jpg", ".dat", ".txt", in that order per file) that
    // exist and are not themselves among files.
    static std::vector<std::string> CompanionsToCarry(const std::vector<std::string>& files);

    // Renames a file to newPath (a taken name gets a number) and its existing
    // companions (".dat", ".txt", ".jpg") after it; usedPath receives the name
    // the file got. False when the file itself could not be renamed.
    static bool RenameWithCompanions(const std::string& path, const std::string& newPath,
                                     std::string& usedPath);

    // What follows runs on a worker: each call may wait on a drive.

    // Companions follow a copy, move or delete ("copy", "move", "delete": to
    // the trash) of files made in the folder tree.
    static void CarryCompanions(const std::string& kind, const std::string& destination,
                                const std::vector<std::string>& files);
    // Files dropped on a folder are copied or moved there with their
    // companions; a companion dropped along with its file goes with the file.
    // Returns how many files went.
    static int DropFiles(bool move, const std::string& destination, const std::vector<std::string>& files);
    // Makes "New Folder", else "New Folder (2)", ... in parent; returns the
    // name made, or empty with tried the last name tried.
    static std::string MakeNewSubFolder(const std::string& parent, std::string& tried);
};
