/*
 * Moves option values between the windows, an in-memory store and files on disk, and turns the
 * dialog's values into folders, limits and host calls. Saving collects widget values through the
 * property savers into m_storage, then has m_iniData write the file named by SettingsStoreFile;
 * loading runs the other way. Named configurations and the temporary copy use the same two
 * routines, with SettingsStoreFile pointed at another file for the length of the call and back at
 * the settings file afterwards. LoadingSettings and that file name together decide whether a
 * requested close has to wait in m_closeQueued.
 */
#include "app/options/TOptionsController.h"

#include "app/options/TOptionsForm.h"
#include "app/settings/TrsSaverLists.h"
#include "app/settings/ZqPathEdit.h"
#include "foundation/ZqErrorReport.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTemplates.h"
#include "foundation/qt/ZqPathText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

namespace {

std::string Std(const QString& s)
{
    return ZqPathFromQString(s);
}

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

// A missing spin box reads as 0, so the caller cannot tell an absent control from one set to zero.
int Number(const TOptionsForm& form, const char* name)
{
    auto* spin = form.Control<QSpinBox>(QLatin1String(name));
    return spin ? spin->value() : 0;
}

// A missing path field reads as an empty path, which the folder setters then hand to
// ResolveOptionFolder together with a default folder name.
QString PathText(const TOptionsForm& form, const char* name)
{
    auto* edit = form.Control<ZqPathEdit>(QLatin1String(name));
    return edit ? edit->Path() : QString();
}

} // namespace

// The savers all work on m_storage, each with its own section constant and entry list, so a single
// m_iniData.Save() writes what they have collected. The main form and the overlay may be null;
// their savers then stay null, and loading and saving pass over them.
TOptionsController::TOptionsController(TSettingsHost& host, TSettingsState state, QWidget* mainForm,
                                       TOptionsForm& optionsForm, QWidget* overlayForm)
    : m_host(host), m_state(state), m_options(optionsForm)
{
    if (mainForm) {
        m_mainSaver =
            std::make_unique<TrsPropSaver>(mainForm, kMainFormSaverSection, ZQ_MainFormSaverEntries());
        m_mainSaver->SetStorage(&m_storage);
        m_mainSaver->SetPlacement(true, TrsPropSaver::RestorePosition | TrsPropSaver::RestoreSize |
                                            TrsPropSaver::RestoreState);
    }
    m_optionsSaver =
        std::make_unique<TrsPropSaver>(&optionsForm, kOptionsFormSaverSection, ZQ_OptionsFormSaverEntries());
    m_optionsSaver->SetStorage(&m_storage);
    // Unlike the main window, which also gets its position and state back, the dialog restores its
    // size alone.
    m_optionsSaver->SetPlacement(true, TrsPropSaver::RestoreSize);
    // These two handlers carry the saver's user properties to and from the form, converting the
    // strings on the way. An unknown name comes back as nullopt, which keeps it distinct from a
    // known property whose value is empty.
    m_optionsSaver->SetUserPropertyHandlers(
        [this](const std::string& name) -> std::optional<std::string> {
            QString value;
            if (!m_options.rsPropSaverGetUserProperty(Q(name), value))
                return std::nullopt;
            return Std(value);
        },
        [this](const std::string& name, const std::string& value) {
            m_options.rsPropSaverSetUserProperty(Q(name), Q(value));
        });
    if (overlayForm) {
        m_overlaySaver = std::make_unique<TrsPropSaver>(overlayForm, kOverlayFormSaverSection,
                                                        ZQ_OverlayFormSaverEntries());
        m_overlaySaver->SetStorage(&m_storage);
    }
}

TOptionsController::~TOptionsController() = default;

// Changes the name and nothing else: no file is touched until the next SaveSettings or
// LoadSettings. Whoever points the store elsewhere must point it back, because a queued close
// waits for the settings file's name.
void TOptionsController::PointStoreAt(const std::string& fileName)
{
    m_state.SettingsStoreFile = fileName;
}

bool TOptionsController::StoreAtSettingsFile() const
{
    return m_state.SettingsStoreFile == m_host.SettingsFileName();
}

// Writes to whichever file the store names at the moment, the settings file or a configuration.
// During a load it returns false without a message, since the widgets may then hold a mix of old
// and new values.
bool TOptionsController::SaveSettings()
{
    if (m_state.LoadingSettings)
        return false;
    // The viewed file's data file is its own concern (the host reports its
    // failure): it never keeps the settings from being written.
    m_host.SaveCurrentInfoFile();
    // The current folder is kept in a line edit of the options form; a full LoadSettings reads it
    // back from the same field.
    if (auto* lastDir = m_options.Control<QLineEdit>(QStringLiteral("EditLastThumbnailDir")))
        lastDir->setText(Q(m_state.CurrentFolder));
    const QString failed = QStringLiteral("ERROR: settings could not be saved.");
    // Compares names, so the refusal covers the one file that could not be read. Saving the same
    // options to a configuration file under another name still goes ahead.
    if (!m_unreadableSettingsFile.empty() && m_state.SettingsStoreFile == m_unreadableSettingsFile) {
        const QString why = QStringLiteral("The settings file could not be read when the program started (") +
                            Q(m_unreadableReason) +
                            QStringLiteral("), so it was left as it is. Make it readable and start again.");
        m_host.LogLine(failed + QLatin1Char(' ') + why);
        m_host.ShowErrorBox(failed + QStringLiteral("\n\n") + why);
        return false;
    }
    bool ok = true;
    // The SaveValues call stands to the left of && so that it runs even when an earlier saver has
    // failed; the other order would skip the remaining windows after the first failure.
    if (m_mainSaver)
        ok = m_mainSaver->SaveValues() && ok;
    // With the saver skipped, the options section of m_storage stays as it was last loaded or
    // collected, and the Save below writes it in that form.
    if (!m_keepStoredOptions)
        ok = m_optionsSaver->SaveValues() && ok;
    if (m_overlaySaver)
        ok = m_overlaySaver->SaveValues() && ok;
    m_iniData.SetFileName(m_state.SettingsStoreFile);
    // The file is written even if a saver reported failure, so whatever was collected is not lost.
    // The two results are told apart below because LastError explains a failed write, not a failed
    // collection.
    const bool written = m_iniData.Save();
    if (!ok || !written) {
        const QString why = written ? QStringLiteral("The settings could not be collected from the windows.")
                                    : Q(m_iniData.LastError());
        m_host.LogLine(failed + QLatin1Char(' ') + why);
        m_host.ShowErrorBox(failed + QStringLiteral("\n\n") + why);
        return false;
    }
    return true;
}

// Reads the file into the store, the store into the windows, and then lets the host act on the
// result. The return value tells whether the file was read; the windows are worked through in
// either case. OptionsOnly leaves out the main window, the overlay saver and the current folder.
bool TOptionsController::LoadSettings(LoadScope scope)
{
    const bool everything = scope == LoadScope::Everything;
    // While this is set, SaveSettings refuses to run and CloseIfQueued holds back, so neither can
    // act on half-loaded values.
    m_state.LoadingSettings = true;
    m_host.FillMonitorList();
    m_iniData.SetFileName(m_state.SettingsStoreFile);
    bool loaded = m_iniData.Load();
    const bool atSettingsFile = StoreAtSettingsFile();
    // A settings file without a single setting counts as loaded only if it could be put aside
    // first. Otherwise it is treated like an unreadable one just below, and SaveSettings will not
    // write over it.
    if (loaded && atSettingsFile && m_iniData.HeldNoSetting())
        loaded = KeepEmptySettingsFileAside();
    // Only a failure at the settings file itself is remembered. A configuration file that cannot
    // be read is reported further down but blocks no later save.
    if (!loaded && atSettingsFile) {
        m_unreadableSettingsFile = m_state.SettingsStoreFile;
        m_unreadableReason = m_iniData.LastError();
    }
    if (m_mainSaver && everything)
        m_mainSaver->LoadValues();
    if (m_overlaySaver && everything)
        m_overlaySaver->LoadValues();
    // The stored monitor gets its row in the list, marked when it is not there.
    m_host.FillMonitorList();
    auto* allowOnPrimary = m_options.Control<QCheckBox>(QStringLiteral("CheckBoxAllowSecondaryOnPrimary"));
    if (allowOnPrimary && !allowOnPrimary->isChecked())
        m_host.AvoidSecondaryOnMainMonitor();
    ApplyStoredCaptureOptions();
    if (everything) {
        m_host.KeepFormsOnMonitor();
        if (auto* lastDir = m_options.Control<QLineEdit>(QStringLiteral("EditLastThumbnailDir")))
            m_state.CurrentFolder = Std(lastDir->text());
    }
    m_host.ApplyOverlayFonts();
    if (m_state.Initialized)
        m_host.ShowAdvancedOptionsItemAndReapply();
    // Cleared before any error is shown, so that a save or close arriving from then on is no
    // longer turned away because of loading.
    m_state.LoadingSettings = false;
    if (!loaded) {
        const QString why = Q(m_iniData.LastError());
        const QString text =
            atSettingsFile
                ? QStringLiteral("ERROR: the settings file could not be read, so the program starts with its "
                                 "default settings.\n\n") +
                      why +
                      QStringLiteral(
                          "\n\nThe file is left as it is: the settings of this session will not be "
                          "saved over it.")
                : QStringLiteral(
                      "ERROR: the configuration file could not be read, so nothing was loaded.\n\n") +
                      why;
        // The log gets one line: section(0, 0) takes the text up to its first line break, here the
        // sentence starting with "ERROR:", and the reason is added after it.
        m_host.LogLine(text.section(QLatin1Char('\n'), 0, 0) + QLatin1Char(' ') + why);
        m_host.ShowErrorBox(text);
    }
    if (m_state.ExitRequested || m_state.SessionEnding) {
        // An exit asked for during a configuration load waits until the store
        // names the settings file again, so the exit saves there.
        m_closeQueued = true;
        if (StoreAtSettingsFile())
            CloseIfQueued();
    }
    return loaded;
}

// Returns false when no copy could be made, which LoadSettings turns into a failed load. On
// success the user is told through the log and the status text, without a box to dismiss.
bool TOptionsController::KeepEmptySettingsFileAside()
{
    // Whatever a crash left there may still be worth something to someone:
    // the first save must not be the end of it.
    const std::string aside = m_iniData.KeepAside();
    if (aside.empty())
        return false;
    const QString text = QStringLiteral("The settings file ") + Q(m_iniData.FileName()) +
                         QStringLiteral(" held no settings; it was kept as ") + Q(aside) +
                         QStringLiteral(" and the default settings are used.");
    m_host.LogLine(text);
    m_host.SetStatusText(text);
    return true;
}

// Reading the option values is passed to the form as a callback, so the form decides at which
// point of its own capture procedure they arrive. The video connection is reconsidered only after
// that procedure has returned.
void TOptionsController::ApplyStoredCaptureOptions()
{
    m_options.ApplyStoredCaptureOptions([this] { m_optionsSaver->LoadValues(); });
    m_host.ConnectOrDisconnectToVideoAsNeeded();
}

// Carries out a close that was put off, once no load is running and the store names the settings
// file again. The flag is dropped before the window closes, so a further call during the closing
// finds nothing queued.
void TOptionsController::CloseIfQueued()
{
    if (!m_closeQueued || m_state.LoadingSettings || !StoreAtSettingsFile())
        return;
    m_closeQueued = false;
    m_host.CloseMainWindow();
}

// Tests the same two conditions that CloseIfQueued waits for; a close queued here is therefore
// picked up when the save or load in progress calls it at its end.
bool TOptionsController::DeferCloseIfBusy()
{
    if (!m_state.LoadingSettings && StoreAtSettingsFile())
        return false;
    m_closeQueued = true;
    return true;
}

// Saves the options under another name by redirecting the store around SaveSettings. The menu is
// rebuilt whether or not the save worked. Afterwards the store must be pointed back before
// CloseIfQueued, which would otherwise return without closing.
bool TOptionsController::SaveConfigurationFile(const std::string& fileName, bool showStatus)
{
    PointStoreAt(fileName);
    const bool ok = SaveSettings();
    if (ok && showStatus)
        m_host.SetStatusText(QStringLiteral("Saved curtent options to configuration file: ") + Q(fileName));
    RebuildConfigurationsMenu();
    PointStoreAt(m_host.SettingsFileName());
    CloseIfQueued();
    return ok;
}

// Options are applied only after a successful load, and while the store still names fileName, so a
// close requested during ApplyOptions is queued too. It is carried out by the last call, after the
// store is back on the settings file.
bool TOptionsController::LoadConfigurationFile(const std::string& fileName, bool showStatus, LoadScope scope)
{
    PointStoreAt(fileName);
    const bool ok = LoadSettings(scope);
    if (ok) {
        if (showStatus)
            m_host.SetStatusText(QStringLiteral("Loaded options from configuration file: ") + Q(fileName));
        ApplyOptions();
    }
    PointStoreAt(m_host.SettingsFileName());
    CloseIfQueued();
    return ok;
}

// The folder is set again on every call, so a changed SavedConfigurationsFolder takes effect at
// the next rebuild. The menu is filled from the same manager that LoadConfigurationByIndex asks,
// which keeps item tags and entries in step as long as both come from the latest scan.
void TOptionsController::RebuildConfigurationsMenu()
{
    m_configFiles.SetPatterns("*.cfg", false, true);
    m_configFiles.SetDirectoryList(m_state.SavedConfigurationsFolder);
    m_configFiles.Rescan(true);
    m_host.FillConfigurationsMenu(m_configFiles.GetEntries());
}

void TOptionsController::LoadConfigurationByIndex(int index)
{
    if (!CheckNotRecording(QStringLiteral("load a saved configuration file")))
        return;
    // An index without an entry is passed over silently.
    if (ConfigEntry* entry = m_configFiles.GetEntry(index))
        LoadConfigurationFile(entry->fullPath, true);
}

void TOptionsController::ConfigurationsSaveAs()
{
    const QString file = m_host.AskConfigurationFileName(
        QStringLiteral("Save current option set as.."),
        QStringLiteral("configuration files (*.cfg)|*.cfg|all files (*.*)|*.*"), QStringLiteral("cfg"),
        Q(m_state.SavedConfigurationsFolder));
    // An empty name means that no file was chosen, and nothing is saved.
    if (!file.isEmpty())
        SaveConfigurationFile(Std(file), true);
}

// The result is kept because RevertOptions must know whether the file on disk belongs to this
// opening of the dialog. The copy ends in .tmp, so the *.cfg pattern keeps it out of the
// configurations menu.
void TOptionsController::SaveTemporaryOptions()
{
    m_temporaryOptionsSaved = SaveConfigurationFile(GetTemporaryOptionsFile(), false);
}

void TOptionsController::RevertOptions()
{
    // A copy from an earlier opening holds other options than this one's.
    if (!m_temporaryOptionsSaved) {
        m_host.SetStatusText(QStringLiteral("ERROR: the previous settings cannot be brought back: their copy "
                                            "could not be saved when the options were opened."));
        return;
    }
    m_host.SetStatusText(QStringLiteral("Reverting back to previous settings.."));
    // LoadConfigurationFile applies what it has loaded, so the cancel path needs no ApplyOptions
    // call of its own. The narrower scope keeps the main window where the user has put it
    // meanwhile.
    LoadConfigurationFile(GetTemporaryOptionsFile(), false, LoadScope::OptionsOnly);
    m_host.SetStatusText(QStringLiteral("Reverted back to previous settings."));
}

// Hides the dialog directly instead of through CloseWithCommand, so the owner is not notified and
// the cancel path with its RevertOptions does not run.
void TOptionsController::CancelOptionsDialogAtEnd()
{
    if (!m_options.isVisible())
        return;
    m_options.ReturnCode = QStringLiteral("cancel");
    m_options.hide();
    // The store holds the options as they were at the opening (its copy was
    // taken from it), or as last applied; nothing needs the drive or the
    // devices here.
    m_keepStoredOptions = true;
}

void TOptionsController::DeleteTemporaryOptions()
{
    const QString file = Q(GetTemporaryOptionsFile());
    if (QFileInfo(file).isFile())
        QFile::remove(file);
}

// Returns true when the action may go ahead. The action text completes a sentence: "change any
// options" ends the warning with "before you can change any options."
bool TOptionsController::CheckNotRecording(const QString& action)
{
    if (!m_state.IsRecording)
        return true;
    m_host.ErrorBeep();
    m_host.ShowWarningBox(
        QStringLiteral(
            "There is a recording in progress.\r\n\r\nYou need to stop that recording before you can ") +
        action + QLatin1Char('.'));
    return false;
}

// Works as a toggle: asking for the dialog while it is open accepts it. Hotkeys are cleared before
// it shows, and ApplyOptions registers them again as its last step.
void TOptionsController::ShowOptionsDialog()
{
    if (!CheckNotRecording(QStringLiteral("change any options")))
        return;
    if (m_options.isVisible()) {
        m_options.CloseWithCommand(QStringLiteral("accept"));
        return;
    }
    m_host.ClearHotkeys();
    m_options.DoShowNonModal();
}

// Receives the form's result after one of its buttons or a close. Accept and cancel both end by
// reconsidering the video connection, which apply leaves alone. An empty code is ignored, while
// any other unknown one is reported.
void TOptionsController::OnOptionsDialogResult(TOptionsForm* form)
{
    const QString code = form->ReturnCode;
    if (code == QLatin1String("help")) {
        m_host.ShowHelp();
    } else if (code == QLatin1String("apply")) {
        ApplyOptions();
        // Applied is accepted: an end with the dialog still open keeps it.
        m_optionsSaver->SaveValues();
    } else if (code == QLatin1String("accept")) {
        ApplyOptions();
        m_host.ConnectOrDisconnectToVideoAsNeeded();
    } else if (code == QLatin1String("cancel")) {
        RevertOptions();
        m_host.ConnectOrDisconnectToVideoAsNeeded();
    } else if (!code.isEmpty()) {
        m_host.ShowErrorBox(QStringLiteral("ERROR: Unknown Options return string code: ") + code);
    }
}

// Puts the dialog's values into effect. The media folder has to be set first: a relative
// recordings folder is resolved with TopMediaFolder as its base, and ResolveOptionFolder passes
// that folder along for the temp folder too.
void TOptionsController::ApplyOptions()
{
    if (!m_state.OptionsApplicable)
        return;
    m_options.AdjustToUserInterfaceOptionChange();
    m_host.FitThumbnailSize();
    // Stays set while the folders change and the tree is rebuilt. No return may be added before it
    // is cleared below, or it would remain set.
    m_state.ApplyingFolderOptions = true;
    SetMediaTopFolder(Std(PathText(m_options, "JamPathEdit_MediaDirectory")));
    SetRecordingsFolder(Std(PathText(m_options, "JamPathEdit_NewRecordingsDir")));
    SetTempFolder(Std(PathText(m_options, "JamPathEdit_TempDir")));
    m_host.RerootFolderTree(Q(m_state.TopMediaFolder));
    m_host.ReloadCurrentFolder();
    if (!m_state.CurrentFolder.empty())
        m_host.SelectFolderInTree(Q(m_state.CurrentFolder));
    m_host.EnableAndRefreshFolderTree();
    m_state.ApplyingFolderOptions = false;
    m_host.FitThumbnailSize();
    auto* countdown = m_options.Control<QComboBox>(QStringLiteral("ComboBoxCountdownTimerDisplay"));
    auto* beep = m_options.Control<QCheckBox>(QStringLiteral("CheckBoxBeepOnRealRecord"));
    m_state.MaxFileSizeMB = Number(m_options, "acNumberEditMaxFileSize");
    m_state.WarningFileSizeMB = Number(m_options, "acNumberEditWarningFileSize");
    m_state.CountdownDisplayMode = countdown ? countdown->currentIndex() : 0;
    m_state.ShowTimerWhenRemaining = Number(m_options, "acNumberEditShowTimerWhenRemaining");
    // A missing check box counts as off, just as the missing number fields above count as 0.
    m_state.BeepOnRealRecord = beep && beep->isChecked();
    m_host.SetSubjectButtonSize(Number(m_options, "acNumberEditCustomButtonWidth"),
                                Number(m_options, "acNumberEditCustomButtonHeight"),
                                Number(m_options, "acNumberEditCustomButtonMargin"));
    m_host.UpdateSecondaryTimerPosition();
    m_host.UpdateRecordButton();
    m_host.UpdateAutorun();
    m_host.RegisterHotkeys();
}

// Resolves the path with the configuration folder as base and "MediaFiles" as default name.
// Resolving is told not to create anything, so that EnsureFolder does it and can report a failure.
// The current folder is checked after the new top folder is in place, because it is measured
// against it.
void TOptionsController::SetMediaTopFolder(const std::string& path)
{
    const std::string before = m_state.TopMediaFolder;
    m_state.TopMediaFolder = ResolveOptionFolder(path, "MediaFiles", m_state.ConfigFolder, false);
    m_host.EnsureFolder(m_state.TopMediaFolder, TSettingsHost::OptionFolder::Media);
    // A refusal still shown is out of date once the folder has changed.
    if (!m_topFolderRefusal.isEmpty() && m_state.TopMediaFolder != before) {
        // The status text is cleared only if it is still the refusal; a newer message stays.
        if (m_host.StatusText() == m_topFolderRefusal)
            m_host.SetStatusText(QString());
        m_topFolderRefusal.clear();
    }
    m_host.RerootFolderTree(Q(m_state.TopMediaFolder));
    KeepCurrentFolderInTopFolder();
    m_host.ShowTopFolder(Q(m_state.TopMediaFolder));
}

void TOptionsController::SetRecordingsFolder(const std::string& path)
{
    // A path that follows the current folder is resolved at each use.
    if (path.find("%CURDIR%") != std::string::npos) {
        m_state.NewRecordingsFolder = path;
        return;
    }
    m_state.NewRecordingsFolder = ResolveOptionFolder(path, "Recordings", m_state.TopMediaFolder, false);
    m_host.EnsureFolder(m_state.NewRecordingsFolder, TSettingsHost::OptionFolder::Recordings);
}

// Here ResolveOptionFolder is called with its default create = true, so no separate EnsureFolder
// call follows.
void TOptionsController::SetTempFolder(const std::string& path)
{
    m_state.TempFolder = path.find("%CURDIR%") != std::string::npos
                             ? path
                             : ResolveOptionFolder(path, "Temp", m_state.ConfigFolder);
}

// With /media/a as top folder, /media/a/x stays, while /media/ab/x or an empty current folder
// becomes /media/a.
void TOptionsController::KeepCurrentFolderInTopFolder()
{
    if (m_state.CurrentFolder.empty() || !IsInsideFolder(m_state.CurrentFolder, m_state.TopMediaFolder))
        m_state.CurrentFolder = m_state.TopMediaFolder;
}

void TOptionsController::TopFolderFieldEdited(const QString& path)
{
    if (!m_state.Initialized || m_state.ExitRequested || m_state.SessionEnding || m_state.LoadingSettings)
        return;
    // Leaving the field, or browsing to the folder it shows, changes nothing:
    // the option keeps its own (maybe relative or empty) form. Only another
    // folder that exists is applied; a relative path would depend on the
    // working folder, which the user cannot see.
    if (path.isEmpty() || IsSameFolder(Std(path), m_state.TopMediaFolder))
        return;
    if (!QDir::isAbsolutePath(path) || !ZQ_DirectoryExists(Std(path))) {
        // Named: the folder that stays, which the field no longer shows.
        m_topFolderRefusal =
            QStringLiteral("Not a folder, the top-level folder stays as it was: ") + Q(m_state.TopMediaFolder);
        m_host.SetStatusText(m_topFolderRefusal);
        return;
    }
    auto* field = m_options.Control<ZqPathEdit>(QStringLiteral("JamPathEdit_MediaDirectory"));
    if (!field)
        return;
    // The new folder goes through the dialog's own field because ApplyOptions reads it from there;
    // setting the state alone would be undone by the next apply.
    field->SetPath(path);
    ApplyOptions();
}

// Compares cleaned text, so "/media/a/" equals "/media/b/../a". Links are not followed and case
// counts. Two empty paths are not the same folder.
bool TOptionsController::IsSameFolder(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty() && QDir::cleanPath(Q(a)) == QDir::cleanPath(Q(b));
}

bool TOptionsController::IsInsideFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    const QString p = QDir::cleanPath(Q(path));
    const QString f = QDir::cleanPath(Q(folder));
    if (p == f)
        return true;
    // The separator is added so that whole names are compared. A root folder already ends in one:
    // "/" would become "//" and contain nothing.
    return p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// Trailing slashes are cut from the base, so "/srv/media//" becomes "/srv/media", while a lone "/"
// is kept by the size check.
std::string TOptionsController::ResolveOptionFolder(const std::string& path, const std::string& def,
                                                    const std::string& base, bool create) const
{
    std::string baseFolder = base;
    while (baseFolder.size() > 1 && baseFolder.back() == '/')
        baseFolder.pop_back();
    return ZQ_ResolveFolderPath(path, def, baseFolder, m_state.ConfigFolder, std::string(),
                                m_state.TopMediaFolder, create);
}

// The kind of folder plays no part here. A failure is reported but not returned, so the caller
// carries on with the folder name it has set.
void TSettingsHost::EnsureFolder(const std::string& folder, OptionFolder)
{
    if (!ZQ_CreateResolvedFolder(folder))
        ZQ_ReportError("Error creating non-existing directory: '" + ZQ_ResolvedFolderOnDisk(folder) + "'.", "Error");
}
