#include "app/options/TOptionsController.h"

#include "app/options/TOptionsForm.h"
#include "app/settings/TrsSaverLists.h"
#include "foundation/ZqTemplates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

namespace {

std::string Std(const QString& s)
{
    return s.toStdString();
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

int Number(const TOptionsForm& form, const char* name)
{
    auto* spin = form.Control<QSpinBox>(QLatin1String(name));
    return spin ? spin->value() : 0;
}

QString PathText(const TOptionsForm& form, const char* name)
{
    auto* edit = form.Control<QLineEdit>(QLatin1String(name));
    return edit ? edit->text() : QString();
}

// Lists whose stored text may name an entry that the current device lists
// lack: they accept any text while the stored values are loaded.
const char* const kStoredByTextLists[] = {"ComboBox_VideoDevice",     "ComboBox_VideoInput",
                                          "ComboBox_AudioDevice",     "ComboBox_AudioInput",
                                          "ComboBox_VideoFormat",     "ComboBox_VideoCompressor",
                                          "ComboBox_VideoSubtype",    "ComboBox_AudioCompressor",
                                          "ComboBox_AudioFormat"};

} // namespace

TOptionsController::TOptionsController(TSettingsHost& host, QWidget* mainForm, TOptionsForm& optionsForm,
                                       QWidget* overlayForm)
    : m_host(host)
    , m_options(optionsForm)
{
    if (mainForm) {
        m_mainSaver = std::make_unique<TrsPropSaver>(mainForm, kMainFormSaverSection, ZQ_MainFormSaverEntries());
        m_mainSaver->SetStorage(&m_storage);
        m_mainSaver->SetPlacement(true, TrsPropSaver::RestorePosition | TrsPropSaver::RestoreSize |
                                            TrsPropSaver::RestoreState);
    }
    m_optionsSaver =
        std::make_unique<TrsPropSaver>(&optionsForm, kOptionsFormSaverSection, ZQ_OptionsFormSaverEntries());
    m_optionsSaver->SetStorage(&m_storage);
    m_optionsSaver->SetPlacement(true, TrsPropSaver::RestoreSize);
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
        m_overlaySaver =
            std::make_unique<TrsPropSaver>(overlayForm, kOverlayFormSaverSection, ZQ_OverlayFormSaverEntries());
        m_overlaySaver->SetStorage(&m_storage);
    }
}

TOptionsController::~TOptionsController() = default;

void TOptionsController::SetFolders(const QString& configFolder, const QString& settingsFileName,
                                    const QString& toolsFolder)
{
    m_configFolder = configFolder;
    if (!m_configFolder.isEmpty() && !m_configFolder.endsWith(QLatin1Char('/')))
        m_configFolder += QLatin1Char('/');
    m_settingsFileName = settingsFileName;
    m_toolsFolder = toolsFolder;
    SetSettingsFileName(m_settingsFileName);
}

void TOptionsController::SetSettingsFileName(const QString& fileName)
{
    m_iniData.SetFileName(Std(fileName));
}

QString TOptionsController::StoreFileName() const
{
    return Q(m_iniData.FileName());
}

bool TOptionsController::StoreAtSettingsFile() const
{
    return StoreFileName() == m_settingsFileName;
}

bool TOptionsController::SaveSettings()
{
    if (LoadingSettings)
        return false;
    // The viewed file's data file is its own concern: its failure never keeps
    // the settings from being written.
    if (!m_host.SaveCurrentInfoFile())
        m_host.SetStatusText(QStringLiteral("ERROR: the data file of the viewed file could not be saved."));
    if (auto* lastDir = m_options.Control<QLineEdit>(QStringLiteral("EditLastThumbnailDir")))
        lastDir->setText(m_host.CurrentFolder());
    bool ok = true;
    if (m_mainSaver)
        ok = m_mainSaver->SaveValues() && ok;
    ok = m_optionsSaver->SaveValues() && ok;
    if (m_overlaySaver)
        ok = m_overlaySaver->SaveValues() && ok;
    ok = m_iniData.Save() && ok;
    if (!ok) {
        m_host.ShowErrorBox(QStringLiteral("ERROR: settings could not be saved."));
        return false;
    }
    return true;
}

bool TOptionsController::LoadSettings()
{
    LoadingSettings = true;
    m_host.FillMonitorList();
    m_iniData.Load();
    if (m_mainSaver)
        m_mainSaver->LoadValues();
    if (m_overlaySaver)
        m_overlaySaver->LoadValues();
    auto* allowOnPrimary = m_options.Control<QCheckBox>(QStringLiteral("CheckBoxAllowSecondaryOnPrimary"));
    if (allowOnPrimary && !allowOnPrimary->isChecked())
        m_host.AvoidSecondaryOnMainMonitor();
    ApplyStoredCaptureOptions();
    m_host.KeepFormsOnMonitor();
    if (auto* lastDir = m_options.Control<QLineEdit>(QStringLiteral("EditLastThumbnailDir")))
        m_host.SetCurrentFolder(lastDir->text());
    m_host.ApplyOverlayFonts();
    if (m_host.IsInitialized())
        m_host.ShowAdvancedOptionsItemAndReapply();
    LoadingSettings = false;
    if (m_host.IsExitRequested() || m_host.IsSessionEnding()) {
        // An exit asked for during a configuration load waits until the store
        // names the settings file again, so the exit saves there.
        m_closeQueued = true;
        if (StoreAtSettingsFile())
            CloseIfQueued();
    }
    return true;
}

void TOptionsController::ApplyStoredCaptureOptions()
{
    m_options.ApplyingCaptureOptions = true;
    m_options.PrepareVideoDevicesForOptionChange();
    m_options.DoRefreshAudioVideoDevices();
    for (const char* name : kStoredByTextLists)
        if (auto* combo = m_options.Control<QComboBox>(QLatin1String(name))) {
            const QSignalBlocker block(combo);
            combo->setEditable(true);
        }
    m_optionsSaver->LoadValues();
    for (const char* name : kStoredByTextLists)
        if (auto* combo = m_options.Control<QComboBox>(QLatin1String(name))) {
            const QSignalBlocker block(combo);
            const QString text = combo->currentText();
            combo->setEditable(false);
            const int index = combo->findText(text);
            if (index >= 0)
                combo->setCurrentIndex(index);
        }
    m_options.ApplyVideoDevice(false);
    m_options.ApplyAudioDevice(false);
    m_options.ApplyVideoCaptureOptions(false);
    m_options.ApplyAudioCaptureOptions(false);
    m_options.ApplyingCaptureOptions = false;
    m_options.AdjustToUserInterfaceOptionChange();
    m_host.ConnectOrDisconnectToVideoAsNeeded();
}

void TOptionsController::CloseIfQueued()
{
    if (!m_closeQueued || LoadingSettings || !StoreAtSettingsFile())
        return;
    m_closeQueued = false;
    m_host.CloseMainWindow();
}

bool TOptionsController::DeferCloseIfBusy()
{
    if (!LoadingSettings && StoreAtSettingsFile())
        return false;
    m_closeQueued = true;
    return true;
}

bool TOptionsController::SaveConfigurationFile(const QString& fileName, bool showStatus)
{
    SetSettingsFileName(fileName);
    const bool ok = SaveSettings();
    if (ok && showStatus)
        m_host.SetStatusText(QStringLiteral("Saved curtent options to configuration file: ") + fileName);
    RebuildConfigurationsMenu();
    SetSettingsFileName(m_settingsFileName);
    CloseIfQueued();
    return ok;
}

bool TOptionsController::LoadConfigurationFile(const QString& fileName, bool showStatus)
{
    SetSettingsFileName(fileName);
    const bool ok = LoadSettings();
    if (ok) {
        if (showStatus)
            m_host.SetStatusText(QStringLiteral("Loaded options from configuration file: ") + fileName);
        ApplyOptions();
    }
    SetSettingsFileName(m_settingsFileName);
    CloseIfQueued();
    return ok;
}

void TOptionsController::RebuildConfigurationsMenu()
{
    m_configFiles.SetPatterns("*.cfg", false, true);
    m_configFiles.SetDirectoryList(Std(SavedConfigurationsFolder()));
    m_configFiles.Rescan(true);
    m_host.FillConfigurationsMenu(m_configFiles.GetEntries());
}

void TOptionsController::LoadConfigurationByIndex(int index)
{
    if (!CheckNotRecording(QStringLiteral("load a saved configuration file")))
        return;
    if (ConfigEntry* entry = m_configFiles.GetEntry(index))
        LoadConfigurationFile(Q(entry->fullPath), true);
}

void TOptionsController::ConfigurationsSaveAs()
{
    const QString file = m_host.AskConfigurationFileName(
        QStringLiteral("Save current option set as.."),
        QStringLiteral("configuration files (*.cfg)|*.cfg|all files (*.*)|*.*"), QStringLiteral("cfg"),
        SavedConfigurationsFolder());
    if (!file.isEmpty())
        SaveConfigurationFile(file, true);
}

void TOptionsController::ManageConfigFiles()
{
    m_host.OpenFolder(SavedConfigurationsFolder());
}

void TOptionsController::ManageToolFiles()
{
    m_host.OpenFolder(m_toolsFolder);
}

void TOptionsController::SaveTemporaryOptions()
{
    SaveConfigurationFile(GetTemporaryOptionsFile(), false);
}

void TOptionsController::RevertOptions()
{
    m_host.SetStatusText(QStringLiteral("Reverting back to previous settings.."));
    LoadConfigurationFile(GetTemporaryOptionsFile(), false);
    m_host.SetStatusText(QStringLiteral("Reverted back to previous settings."));
}

void TOptionsController::DeleteTemporaryOptions()
{
    const QString file = GetTemporaryOptionsFile();
    if (QFileInfo(file).isFile())
        QFile::remove(file);
}

bool TOptionsController::CheckNotRecording(const QString& action)
{
    if (!m_host.IsRecording())
        return true;
    m_host.ErrorBeep();
    m_host.ShowWarningBox(
        QStringLiteral("There is a recording in progress.\r\n\r\nYou need to stop that recording before you can ") +
        action + QLatin1Char('.'));
    return false;
}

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

void TOptionsController::OnOptionsDialogResult(TOptionsForm* form)
{
    const QString code = form->ReturnCode;
    if (code == QLatin1String("help")) {
        m_host.ShowHelp();
    } else if (code == QLatin1String("apply")) {
        ApplyOptions();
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

void TOptionsController::ApplyOptions()
{
    if (!OptionsApplicable)
        return;
    m_options.AdjustToUserInterfaceOptionChange();
    m_host.FitThumbnailSize();
    m_host.SetApplyingFolderOptions(true);
    SetMediaTopFolder(PathText(m_options, "JamPathEdit_MediaDirectory"));
    SetRecordingsFolder(PathText(m_options, "JamPathEdit_NewRecordingsDir"));
    SetTempFolder(PathText(m_options, "JamPathEdit_TempDir"));
    m_host.RerootFolderTree(TopMediaFolder);
    m_host.ReloadCurrentFolder();
    const QString current = m_host.CurrentFolder();
    if (!current.isEmpty())
        m_host.SelectFolderInTree(current);
    m_host.EnableAndRefreshFolderTree();
    m_host.SetApplyingFolderOptions(false);
    m_host.FitThumbnailSize();
    auto* countdown = m_options.Control<QComboBox>(QStringLiteral("ComboBoxCountdownTimerDisplay"));
    auto* beep = m_options.Control<QCheckBox>(QStringLiteral("CheckBoxBeepOnRealRecord"));
    m_host.SetRecordingLimits(Number(m_options, "acNumberEditMaxFileSize"),
                              Number(m_options, "acNumberEditWarningFileSize"));
    m_host.SetCountdownOptions(countdown ? countdown->currentIndex() : 0,
                               Number(m_options, "acNumberEditShowTimerWhenRemaining"),
                               beep && beep->isChecked());
    m_host.SetSubjectButtonSize(Number(m_options, "acNumberEditCustomButtonWidth"),
                                Number(m_options, "acNumberEditCustomButtonHeight"),
                                Number(m_options, "acNumberEditCustomButtonMargin"));
    m_host.UpdateSecondaryTimerPosition();
    m_host.UpdateRecordButton();
    m_host.UpdateAutorun();
    m_host.RegisterHotkeys();
}

void TOptionsController::SetMediaTopFolder(const QString& path)
{
    TopMediaFolder = ResolveOptionFolder(path, QStringLiteral("MediaFiles"), m_configFolder, TopMediaFolder);
    m_host.RerootFolderTree(TopMediaFolder);
    KeepCurrentFolderInTopFolder();
    m_host.ShowTopFolder(TopMediaFolder);
}

void TOptionsController::SetRecordingsFolder(const QString& path)
{
    // A path that follows the current folder is resolved at each use.
    if (path.contains(QLatin1String("%CURDIR%"))) {
        NewRecordingsFolder = path;
        return;
    }
    NewRecordingsFolder = ResolveOptionFolder(path, QStringLiteral("Recordings"), TopMediaFolder, TopMediaFolder);
}

void TOptionsController::SetTempFolder(const QString& path)
{
    if (path.contains(QLatin1String("%CURDIR%"))) {
        TempFolder = path;
        return;
    }
    TempFolder = ResolveOptionFolder(path, QStringLiteral("Temp"), m_configFolder, TopMediaFolder);
}

void TOptionsController::KeepCurrentFolderInTopFolder()
{
    const QString current = m_host.CurrentFolder();
    if (current.isEmpty() || !IsInsideFolder(current, TopMediaFolder))
        m_host.SetCurrentFolder(TopMediaFolder);
}

void TOptionsController::TopFolderFieldEdited(const QString& path)
{
    if (!m_host.IsInitialized() || m_host.IsExitRequested() || m_host.IsSessionEnding() || LoadingSettings)
        return;
    auto* field = m_options.Control<QLineEdit>(QStringLiteral("JamPathEdit_MediaDirectory"));
    if (!field || field->text() == path)
        return;
    field->setText(path);
    ApplyOptions();
}

bool TOptionsController::IsInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    if (p == f)
        return true;
    const QString prefix = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    return p.startsWith(prefix);
}

QString TOptionsController::ResolveOptionFolder(const QString& path, const QString& def, const QString& base,
                                                const QString& top) const
{
    QString baseFolder = base;
    while (baseFolder.size() > 1 && baseFolder.endsWith(QLatin1Char('/')))
        baseFolder.chop(1);
    return Q(ZQ_ResolveFolderPath(Std(path), Std(def), Std(baseFolder), Std(m_configFolder), std::string(),
                                  Std(top), true));
}
