/*
 * Runs an update check, either by starting a separate update tool or with the built-in check.
 * ZQ_LaunchUpdateCheck searches for the tool, and when none is usable or it does not start, hands
 * over to ZQ_RunBuiltInUpdateCheck. That one reads the *.kvupdate file of the scan folder,
 * compares versions over the web on a worker thread, and shows the outcome through ZqUpdateUi. The
 * environment argument can replace the process starter, the user interface and the download
 * options. ZQ_WriteUpdaterRedirectFile stands apart from this path and records a folder under a
 * name in the shared data folder.
 */
#include "update/Zqutils_kvu.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqConfigDir.h"
#include "foundation/ZqFolderListing.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"
#include "platform/ZqShellOpen.h"
#include "update/ZqTagLines.h"
#include "update/ZqUpdateLog.h"
#include "update/ZqUpdateProgressDialog.h"
#include "update/ZqUpdateResultDialog.h"
#include "update/ZqUpdateUiQt.h"
#include "update/Zqutils_kvuwebcheck.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUpdaterUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RaRozazoz_is1";

// Splits switches at blanks; double quotes group and are dropped.
std::vector<std::string> splitArguments(const std::string& text)
{
    // The any flag marks that an argument has begun even if it has no characters, so "" yields an
    // empty argument while a run of blanks yields none. For example, -a "b c" "" gives three
    // arguments: -a, b c and an empty one.
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current.push_back(c);
            any = true;
        }
    }
    if (any)
        arguments.push_back(current);
    return arguments;
}

bool isRegularExecutable(const std::string& path)
{
    std::error_code ec;
    // Folders usually carry the execute bit too, so access alone would accept them.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingFolder)
{
    return ZqShellOpen(program, arguments, workingFolder) == ZQ_SHELL_OPEN_OK;
}

// Searches the unsplit text for a substring, so a new switch whose name contains an existing one
// would turn that one on as well.
bool hasSwitch(const std::string& options, const char* name)
{
    return options.find(name) != std::string::npos;
}

std::string defaultTitle(const std::string& name)
{
    return name.empty() ? std::string("Update Check") : "Update Check for: " + name;
}

} // namespace

bool ZQ_WriteUpdaterRedirectFile(std::string name, std::string folder)
{
    // Without a home for the all-users data folder there is nowhere sensible to write.
    std::string dataFolder = "%COMMONAPPDATA%";
    // The bare token is expanded first because an empty expansion would go unnoticed in the full
    // path: "/Kelvane/RaRozazoz/" still begins with a slash.
    ZQ_LaunchFileReplaceEnvVars(dataFolder);
    if (dataFolder.empty() || dataFolder.front() != '/')
        return false;

    std::string redirectFolder = "%COMMONAPPDATA%/Kelvane/RaRozazoz/";
    ZQ_LaunchFileReplaceEnvVars(redirectFolder);
    redirectFolder += "RedirectFiles/";
    ZQ_StripTrailingSlash(folder);
    if (!ZQ_CreateDirectoryPath(redirectFolder))
        return false;
    // A shared folder: a link planted there is replaced, never followed.
    return ZQ_WriteFileAtomic(redirectFolder + name + ".kvupdateredirect", folder);
}

// The first hit wins, in this order: the hint as a file, the hint as a folder, the registered
// install location, the program folder. A hint that is itself a file is returned whatever fileName
// says.
std::string ZQ_LocateUpdaterFile(std::string programFolder, std::string updaterHint, std::string fileName)
{
    if (!updaterHint.empty()) {
        if (ZQ_FileExists(updaterHint))
            return updaterHint;
        if (ZQ_FileExists(updaterHint + "/" + fileName))
            return updaterHint + "/" + fileName;
    }
    std::string installLocation = ZQ_ReadRegistryStringHKLM(kUpdaterUninstallKey, "InstallLocation");
    // Backslashes are turned so that the path works here. The file name is then appended without a
    // separator, so the registered location has to end in one.
    std::replace(installLocation.begin(), installLocation.end(), '\\', '/');
    if (!installLocation.empty() && ZQ_FileExists(installLocation + fileName))
        return installLocation + fileName;
    if (!programFolder.empty() && ZQ_FileExists(programFolder + "/" + fileName))
        return programFolder + "/" + fileName;
    return {};
}

std::string ZQ_FindUpdaterExe(std::string programFolder, std::string updaterHint)
{
    // Each name is tried in all places before the next name, so the first name in the program
    // folder beats the second one in the hint folder.
    for (const char* fileName : {"RuDezedize.exe", "rarozazoz.exe"}) {
        std::string found = ZQ_LocateUpdaterFile(programFolder, updaterHint, fileName);
        if (!found.empty())
            return found;
    }
    return {};
}

// Returns true only when the separate tool was started. False means that the built-in check has
// run, whatever it found or showed.
bool ZQ_LaunchUpdateCheck(std::string name, QWidget* parent, std::string scanFolder, std::string updaterHint,
                          std::string options, std::string title, bool forceBuiltIn,
                          const ZqUpdateEnvironment& environment)
{
    std::string updater = ZQ_FindUpdaterExe(scanFolder, updaterHint);

    ZQ_StripTrailingSlash(scanFolder);
    // Both "" and "." stand for the program's own folder, and ".." for its parent.
    if (scanFolder.empty() || scanFolder == ".")
        scanFolder = ZQ_GetProgramFolder(nullptr);
    else if (scanFolder == "..")
        scanFolder = ZQ_GetParentFolder(ZQ_GetProgramFolder(nullptr));

    // The switches are built in two forms. The tool gets a list, where -scandir=/opt/my app is one
    // element and needs no quotes; the built-in check gets one string, where quotes hold the
    // folder together.
    std::vector<std::string> arguments = splitArguments(options);
    std::string parameters = options.empty() ? std::string() : options + " ";
    parameters += "-check -closexits \"-scandir=" + scanFolder + "\"";
    arguments.insert(arguments.end(), {"-check", "-closexits", "-scandir=" + scanFolder});

    if (title == "a")
        title = defaultTitle(name);
    if (forceBuiltIn)
        updater.clear();
    // Only a real program file is started; anything else falls back to the built-in check.
    if (!updater.empty() && !isRegularExecutable(updater)) {
        qCInfo(lcUpdate) << "update tool is not an executable file:" << updater.c_str();
        updater.clear();
    }
    if (!updater.empty()) {
        // The two branches differ in type, so the conditional makes a temporary ZqProcessStarter;
        // binding it to a const reference keeps it alive to the end of this block.
        const ZqProcessStarter& start = environment.startProcess ? environment.startProcess : startDetached;
        if (start(updater, arguments, scanFolder))
            return true;
        qCInfo(lcUpdate) << "update tool did not start:" << updater.c_str();
    }
    ZQ_RunBuiltInUpdateCheck(name, parent, scanFolder, title, parameters, environment);
    return false;
}

std::string ZQ_FindUpdateInfoFile(std::string folder)
{
    // Sorted by name, so with several files the choice does not depend on the file system.
    for (const ZqFolderItem& item : ZqListFolder(folder)) {
        const std::string path = folder + "/" + item.name;
        if (!item.isFolder && ZqWildcardMatch("*.kvupdate", item.name) && ZQ_FileExists(path))
            return path;
    }
    return {};
}

bool ZQ_ParseUpdateInfoFile(std::string path, std::string& webPage, std::string& version,
                            std::string& versionFileRemote)
{
    // Cleared up front so that a missing tag leaves an empty text rather than the caller's old
    // value.
    webPage.clear();
    version.clear();
    versionFileRemote.clear();
    bool webPageRead = false;
    const bool opened = ZQ_ForEachTagLine(path, [&](std::string_view piece) {
        if (ZQ_TagValueInLine(piece, "<WebPage>", "</WebPage>", webPage))
            webPageRead = true;
        // Each tag is tried on each piece, so one line may hold several of them.
        ZQ_TagValueInLine(piece, "<VersionFileRemote>", "</VersionFileRemote>", versionFileRemote);
        ZQ_TagValueInLine(piece, "<Version>", "</Version>", version);
    });
    // Only the web page is required. Version and versionFileRemote may be filled even when this
    // returns false.
    return opened && webPageRead;
}

bool ZQ_ReadUpdateInfoInFolder(std::string folder, std::string& webPage, std::string& version,
                               std::string& versionFileRemote)
{
    const std::string path = ZQ_FindUpdateInfoFile(folder);
    // Returns before anything is cleared, so without an info file the caller's strings keep what
    // they held.
    if (path.empty())
        return false;
    return ZQ_ParseUpdateInfoFile(path, webPage, version, versionFileRemote);
}

// Puts a CR before every LF, even one that already has a CR: "a\r\nb" becomes "a\r\r\nb".
// ZqUpdateResultDialog::displayText folds such runs back into one line break.
std::string ZQ_ConvertLfToCrLf(std::string text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// An empty title or "." asks for a quiet check: no progress window and no message when the program
// is up to date. Other outcomes still get the dialog, under the default title, unless -silenterror
// holds them back.
void ZQ_RunBuiltInUpdateCheck(std::string name, QWidget* owner, std::string scanFolder, std::string title,
                              std::string options, const ZqUpdateEnvironment& environment)
{
    ZqUpdateUiQt realUi;
    ZqUpdateUi& ui = environment.ui ? *environment.ui : realUi;

    std::string webPage, installedVersion, versionFileRemote;
    // The return value is not needed, because the empty strings steer what follows: no
    // versionFileRemote skips the web check, and no webPage changes the closing text.
    ZQ_ReadUpdateInfoInFolder(scanFolder, webPage, installedVersion, versionFileRemote);

    int result = ZQ_VERSION_SAME;
    std::string message, publishedVersion, whatsNewText, section;
    if (!hasSwitch(options, "-nohelperweb") && !versionFileRemote.empty()) {
        // The downloads run on a thread of their own so the window stays alive;
        // a cancelled check shows nothing.
        const bool quiet = title.empty() || title == ".";
        const QString product = ZqUpdateResultDialog::displayText(name.empty() ? "the program" : name);
        // The lambda writes to the locals of this method from the worker thread. Run joins that
        // thread before returning, so they can be read afterwards without a lock. It must not
        // touch widgets.
        const bool finished = ZqUpdateProgressDialog::Run(
            owner, quiet ? QString() : ZqUpdateResultDialog::displayText(title),
            "Checking the web for a new version of " + product + "..", [&](const std::atomic<bool>& cancel) {
                // A copy, because the flag lives inside Run and its address must not outlast this
                // call.
                ZqDownloadOptions download = environment.download;
                download.cancel = &cancel;
                result = ZQ_CheckWebVersion(name, versionFileRemote, installedVersion, webPage, message,
                                            publishedVersion, whatsNewText, section, download);
            });
        // Also reached when another check is already running; the lambda has not run then.
        if (!finished) {
            qCInfo(lcUpdate) << "update check cancelled";
            return;
        }
        if (result == ZQ_VERSION_SAME) {
            if (hasSwitch(options, "-shownew") || hasSwitch(options, "-nothingexit"))
                return;
            if (title.empty() || title == ".")
                return;
            ui.showInformation(owner, title,
                               (name.empty() ? std::string("The program") : name) + " is up to date (v" +
                                   installedVersion + ").\r\n\r\n Update check complete.");
            return;
        }
        // Here the result is neither the same version nor a newer one. A newer version is shown
        // even with -silenterror.
        if (result != ZQ_VERSION_NEWER_PUBLISHED && hasSwitch(options, "-silenterror"))
            return;
        if (title.empty() || title == ".")
            title = defaultTitle(name);
    }
    // The block above leaves no empty title behind, so this ends only a check that skipped the
    // web.
    if (title.empty())
        return;

    std::string text = message.empty() ? std::string() : message + "\r\n\r\n";
    if (webPage.empty())
        text += "Could not determine web page to check.";
    else if (result == ZQ_VERSION_NEWER_PUBLISHED)
        text += "You can now visit the web page and download the latest update.";
    else
        text += "You can visit the web page and check for updates manually.";

    // The update tool and alternative pages stay empty, so the dialog hides its tool button and
    // the web page button opens webPage.
    ZqUpdateResultTexts texts;
    texts.webPage = webPage;
    texts.title = title;
    texts.message = text;
    texts.whatsNew = section.empty()
                         ? "Please visit the " + name +
                               " program web page for more information and to learn about the latest "
                               "features."
                         : ZQ_ConvertLfToCrLf(section);
    ui.showResultDialog(owner, texts);
}
