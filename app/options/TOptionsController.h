#pragma once

#include "app/options/TSettingsHost.h"
#include "app/settings/TrsIniData.h"
#include "app/settings/TrsPropSaver.h"
#include "app/settings/TrsStorage.h"
#include "foundation/ConfigEntry.h"
#include "foundation/ZqConfigManager.h"

#include <QString>

#include <memory>
#include <string>

class TOptionsForm;
class QWidget;

// The settings file, named configurations, the temporary options copy, the
// options dialog's result and the applying of options: the main window's
// settings and options duties, kept apart from its widgets so that they can
// be tested. The main window owns one and forwards its methods here.
class TOptionsController {
public:
    // overlayForm may be null (then its saver is skipped).
    TOptionsController(TSettingsHost& host, TSettingsState state, QWidget* mainForm,
                       TOptionsForm& optionsForm, QWidget* overlayForm);
    ~TOptionsController();

    TrsStorage& Storage() { return m_storage; }

    // What a load brings back: the whole settings, or only the options
    // dialog's (the main window keeps its place, size, state, layout and
    // folder, as when the dialog's Cancel reverts).
    enum class LoadScope { Everything, OptionsOnly };

    bool SaveSettings();
    bool LoadSettings(LoadScope scope = LoadScope::Everything);
    bool SaveConfigurationFile(const std::string& fileName, bool showStatus);
    bool LoadConfigurationFile(const std::string& fileName, bool showStatus,
                               LoadScope scope = LoadScope::Everything);

    void RebuildConfigurationsMenu();
    ZqConfigManager<ConfigEntry>& ConfigFileManager() { return m_configFiles; }
    // The click on a generated configuration item, by the item's tag.
    void LoadConfigurationByIndex(int index);
    void ConfigurationsSaveAs();

    std::string GetTemporaryOptionsFile() const { return m_state.ConfigFolder + "options.tmp"; }
    void SaveTemporaryOptions();
    void RevertOptions();
    void DeleteTemporaryOptions();
    // The program ends with the options dialog open: what was never applied
    // or accepted is not saved. The dialog goes, and the settings save keeps
    // the options the store holds; nothing is applied.
    void CancelOptionsDialogAtEnd();

    bool CheckNotRecording(const QString& action);

    // A close request that must wait: settings are loading or the store
    // points at another file than the settings file. The caller refuses the
    // close; it happens as soon as the store is back on the settings file.
    bool DeferCloseIfBusy();

    // The options dialog and applying options.
    void ShowOptionsDialog();
    void OnOptionsDialogResult(TOptionsForm* form);
    void ApplyOptions();
    void SetMediaTopFolder(const std::string& path);
    void SetRecordingsFolder(const std::string& path);
    void SetTempFolder(const std::string& path);
    void KeepCurrentFolderInTopFolder();
    // The main window's top-folder field, once the user has finished editing it.
    void TopFolderFieldEdited(const QString& path);

    // True when path is folder itself or lies below it, compared by whole
    // path components ("/a/bc" is not inside "/a/b").
    static bool IsInsideFolder(const std::string& path, const std::string& folder);
    static bool IsSameFolder(const std::string& a, const std::string& b);

private:
    bool StoreAtSettingsFile() const;
    void PointStoreAt(const std::string& fileName);
    void CloseIfQueued();
    void ApplyStoredCaptureOptions();
    bool KeepEmptySettingsFileAside();
    std::string ResolveOptionFolder(const std::string& path, const std::string& def,
                                    const std::string& base, bool create = true) const;

    TSettingsHost& m_host;
    TSettingsState m_state;
    // The status text of the last refused top-folder entry, while it may show.
    QString m_topFolderRefusal;
    TOptionsForm& m_options;
    TrsStorage m_storage;
    TrsIniData m_iniData{m_storage};
    std::unique_ptr<TrsPropSaver> m_mainSaver;
    std::unique_ptr<TrsPropSaver> m_optionsSaver;
    std::unique_ptr<TrsPropSaver> m_overlaySaver;
    ZqConfigManager<ConfigEntry> m_configFiles;
    bool m_closeQueued = false;
    bool m_temporaryOptionsSaved = false;
    // The dialog was open at the end: the options keep what the store holds.
    bool m_keepStoredOptions = false;
    // A settings file that exists but could not be read, and why: it is never
    // saved over, so the user's settings are still there once it is readable.
    std::string m_unreadableSettingsFile;
    std::string m_unreadableReason;
};
