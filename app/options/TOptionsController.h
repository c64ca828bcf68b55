#pragma once

#include "app/options/TSettingsHost.h"
#include "app/settings/TrsIniData.h"
#include "app/settings/TrsPropSaver.h"
#include "app/settings/TrsStorage.h"
#include "foundation/ConfigEntry.h"
#include "foundation/ZqConfigManager.h"

#include <QString>

#include <memory>

class TOptionsForm;
class QWidget;

// The settings file, named configurations, the temporary options copy, the
// options dialog's result and the applying of options: the main window's
// settings and options duties, kept apart from its widgets so that they can
// be tested. The main window owns one and forwards its methods here.
class TOptionsController {
public:
    // overlayForm may be null (then its saver is skipped).
    TOptionsController(TSettingsHost& host, QWidget* mainForm, TOptionsForm& optionsForm, QWidget* overlayForm);
    ~TOptionsController();

    // Folders, set once at start-up. configFolder ends with '/'.
    void SetFolders(const QString& configFolder, const QString& settingsFileName, const QString& toolsFolder);
    QString ConfigFolder() const { return m_configFolder; }
    QString SavedConfigurationsFolder() const { return m_configFolder + QStringLiteral("SavedConfigurations"); }
    QString GetSettingsFileName() const { return m_settingsFileName; }

    // The settings store and its current file.
    TrsStorage& Storage() { return m_storage; }
    void SetSettingsFileName(const QString& fileName);
    QString StoreFileName() const;

    bool SaveSettings();
    bool LoadSettings();
    bool SaveConfigurationFile(const QString& fileName, bool showStatus);
    bool LoadConfigurationFile(const QString& fileName, bool showStatus);

    void RebuildConfigurationsMenu();
    ZqConfigManager<ConfigEntry>& ConfigFileManager() { return m_configFiles; }
    // The click on a generated configuration item, by the item's tag.
    void LoadConfigurationByIndex(int index);
    void ConfigurationsSaveAs();
    void ManageConfigFiles();
    void ManageToolFiles();

    QString GetTemporaryOptionsFile() const { return m_configFolder + QStringLiteral("options.tmp"); }
    void SaveTemporaryOptions();
    void RevertOptions();
    void DeleteTemporaryOptions();

    bool CheckNotRecording(const QString& action);

    // A close request that must wait: settings are loading or the store
    // points at another file than the settings file. The caller refuses the
    // close; it happens as soon as the store is back on the settings file.
    bool DeferCloseIfBusy();

    // The options dialog and applying options.
    void ShowOptionsDialog();
    void OnOptionsDialogResult(TOptionsForm* form);
    void ApplyOptions();
    void SetMediaTopFolder(const QString& path);
    void SetRecordingsFolder(const QString& path);
    void SetTempFolder(const QString& path);
    void KeepCurrentFolderInTopFolder();
    // The main window's top-folder field, when the user has finished editing it.
    void TopFolderFieldEdited(const QString& path);

    // True when path is folder itself or lies below it, compared by whole
    // path components ("/a/bc" is not inside "/a/b").
    static bool IsInsideFolder(const QString& path, const QString& folder);

    // State the rest of the main window reads.
    bool LoadingSettings = false;
    bool OptionsApplicable = false;
    QString TopMediaFolder;
    QString NewRecordingsFolder;
    QString TempFolder;
    QString LastManuallySetVideoDevice;
    QString LastManuallySetVideoFormat;
    QString LastManuallySetAudioDevice;
    QString LastManuallySetAudioFormat;

private:
    // The store points at the settings file between operations.
    bool StoreAtSettingsFile() const;
    void CloseIfQueued();
    void ApplyStoredCaptureOptions();
    QString ResolveOptionFolder(const QString& path, const QString& def, const QString& base,
                                const QString& top) const;

    TSettingsHost& m_host;
    TOptionsForm& m_options;
    TrsStorage m_storage;
    TrsIniData m_iniData{m_storage};
    std::unique_ptr<TrsPropSaver> m_mainSaver;
    std::unique_ptr<TrsPropSaver> m_optionsSaver;
    std::unique_ptr<TrsPropSaver> m_overlaySaver;
    ZqConfigManager<ConfigEntry> m_configFiles;
    QString m_configFolder;
    QString m_settingsFileName;
    QString m_toolsFolder;
    bool m_closeQueued = false;
};
