/*
 * Runs the settings controller against a real options form, a fake main window and real files in a
 * temporary folder. The controller is given the fake's State() and calls back through its host
 * interface. The fake keeps those calls in plain lists, which the tests compare. Button clicks
 * travel from the form through OnResult into the controller, which saves, loads or applies options
 * and then acts on the host. Showing the form goes the other way, through the host to the
 * controller's temporary copy of the options. Several cases damage, block or fill up the file
 * system to pin down what is reported and what stays untouched.
 */
#include "app/options/OptionPageBuilder.h"
#include "app/options/TOptionsController.h"
#include "app/options/TOptionsForm.h"
#include "app/settings/ZqPathEdit.h"
#include "forms/options/OptionControlTable.h"
#include "foundation/ZqClock.h"
#include "foundation/ZqWriteFaults.h"
#include "tests/options/OptionTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orvanta::test::TempDir;

// The main window's members and actions, as the settings logic sees them.
struct FakeMainWindow : TSettingsHost, TOptionsFormHost {
    bool initialized = true;
    bool exitRequested = false;
    bool sessionEnding = false;
    bool isRecording = false;
    bool loadingSettings = false;
    bool optionsApplicable = true;
    bool applyingFolderOptions = false;
    // Must stay declared ahead of the two paths below: members are initialized in declaration
    // order, and the constructor builds both from this one. It ends in a slash, so names are
    // appended to it directly.
    std::string configFolder;
    std::string savedConfigurationsFolder;
    std::string toolsFolder;
    std::string storeFile;
    std::string currentFolder;
    std::string topMediaFolder;
    std::string newRecordingsFolder;
    std::string tempFolder;
    int maxFileSizeMB = 0;
    int warningFileSizeMB = 0;
    int countdownDisplayMode = 0;
    int showTimerWhenRemaining = 0;
    bool beepOnRealRecord = false;
    // Indexed by the integer value of ManualChoice, so the array must be as long as that
    // enumeration needs.
    QString manual[4];

    // Not every host call lands here: status texts, boxes, log lines and the menu have their own
    // stores, so a test can compare this list whole without listing them.
    QStringList calls; // actions in order
    QStringList status;
    QStringList boxes;
    QStringList logLines;
    std::vector<std::string> menu;
    QString saveAsAnswer;
    std::function<void()> onFillMonitorList;
    std::function<void()> onClose;
    // Called without a check for an empty function, unlike the two hooks above, so it must be set
    // before the form is shown. The fixture's constructor does that.
    std::function<void()> saveTemporaryOptions;

    explicit FakeMainWindow(const TempDir& dir)
        : configFolder(dir.str() + "/config/"),
          savedConfigurationsFolder(configFolder + "SavedConfigurations"),
          storeFile(configFolder + "Orvanta.ini")
    {
        // Creates the configuration folder too, as the parent of this one, so that tests can write
        // the settings file straight away.
        fs::create_directories(savedConfigurationsFolder);
    }

    TSettingsState State()
    {
        // The values are matched by position, and neighbours often share a type, so two swapped
        // lines would still compile. The fixture calls this once, yet the tests later change these
        // members and read results back from them. The controller must therefore work on the
        // members themselves, not on copies.
        return {initialized,
                exitRequested,
                sessionEnding,
                isRecording,
                loadingSettings,
                optionsApplicable,
                applyingFolderOptions,
                configFolder,
                savedConfigurationsFolder,
                toolsFolder,
                storeFile,
                currentFolder,
                topMediaFolder,
                newRecordingsFolder,
                tempFolder,
                maxFileSizeMB,
                warningFileSizeMB,
                countdownDisplayMode,
                showTimerWhenRemaining,
                beepOnRealRecord};
    }

    // TSettingsHost
    std::string SettingsFileName() const override { return configFolder + "Orvanta.ini"; }
    void SetStatusText(const QString& t) override { status << t; }
    // The latest text counts as the one on show, while the list keeps the earlier ones. An empty
    // text set later therefore means that the line was cleared.
    QString StatusText() const override { return status.isEmpty() ? QString() : status.last(); }
    void ErrorBeep() override { calls << "beep"; }
    void ShowErrorBox(const QString& t) override { boxes << "error: " + t; }
    void ShowWarningBox(const QString& t) override { boxes << "warning: " + t; }
    void LogLine(const QString& t) override { logLines << t; }
    QString AskConfigurationFileName(const QString&, const QString&, const QString&, const QString&) override
    {
        // Stands in for the file dialog: the prompts are ignored and the answer is whatever the
        // test prepared.
        return saveAsAnswer;
    }
    void FillMonitorList() override
    {
        // Lets a test run code in the middle of a configuration load, at the moment the controller
        // asks for the monitor list.
        if (onFillMonitorList)
            onFillMonitorList();
    }
    void CloseMainWindow() override
    {
        calls << "close";
        if (onClose)
            onClose();
    }
    void FillConfigurationsMenu(const std::vector<ConfigEntry*>& entries) override
    {
        menu.clear();
        for (const ConfigEntry* e : entries)
            menu.push_back(e->name);
    }
    void ClearHotkeys() override { calls << "clear hotkeys"; }
    void RegisterHotkeys() override { calls << "register hotkeys"; }
    void ShowHelp() override { calls << "help"; }
    void ConnectOrDisconnectToVideoAsNeeded() override { calls << "preview rule"; }

    // TOptionsFormHost
    bool HostInitialized() const override { return initialized; }
    bool HostLoadingSettings() const override { return loadingSettings; }
    bool HostOptionsApplicable() const override { return optionsApplicable; }
    QString LastManuallySet(ManualChoice c) const override { return manual[int(c)]; }
    void SetLastManuallySet(ManualChoice c, const QString& v) override { manual[int(c)] = v; }
    void SaveTemporaryOptions() override { saveTemporaryOptions(); }
    bool SaveCurrentInfoFile() override { return infoFileSaves; }
    bool infoFileSaves = true;
};

// The order of the members matters. The controller takes the fake window and the form in its
// initializer, so both must exist before it, and as members die in reverse order they also outlive
// it. The form keeps a pointer to the window, which is likewise declared ahead of it.
struct Controller : ::testing::Test {
    TempDir dir;
    FakeMainWindow main{dir};
    TOptionsForm form;
    TOptionsController logic{main, main.State(), nullptr, form, nullptr};

    Controller()
    {
        form.SetHost(&main);
        // Closes the circle between form and controller: a clicked button sets ReturnCode, and the
        // controller reads it from the form passed here.
        form.OnResult = [this](TOptionsForm* f) { logic.OnOptionsDialogResult(f); };
        main.onClose = [] {};
        main.saveTemporaryOptions = [this] { logic.SaveTemporaryOptions(); };
    }

    template <class T = QWidget> T* Control(const char* name) { return form.Control<T>(name); }
    // Serves as the count of how often options were applied, since applying them ends in a fresh
    // registration of the hotkeys.
    int HotkeyRegistrations() const { return int(main.calls.count("register hotkeys")); }
};

} // namespace

TEST_F(Controller, EverySettingSurvivesSaveAndLoad)
{
    // Change every stored control, save, put the defaults back, load again.
    QMap<QString, QString> changed;
    // Device lists are left out here and in the reset below; the expected values are taken from
    // the controls themselves, so a control added to the table is covered without a change to this
    // test.
    for (const auto& spec : OptionControls()) {
        QWidget* w = Control(spec.name.toLatin1().constData());
        // The last thumbnail folder travels from the current folder (below).
        if (!spec.stored || spec.deviceList || spec.name == "EditLastThumbnailDir")
            continue;
        ChangeValue(w);
        // Read back after the change and not taken from ChangeValue, so the comparison uses what
        // the control really holds, for example after a spin box has limited the number.
        changed[spec.name] = FullValue(w);
    }
    // The quotes inside the name check that the text survives the file's own quoting.
    main.manual[0] = "Camera \"Front\"";
    main.currentFolder = "/media/clips/2026";
    ASSERT_TRUE(logic.SaveSettings());
    ASSERT_TRUE(fs::exists(main.configFolder + "Orvanta.ini"));

    // Without this reset the controls would still hold the changed values, and a load that did
    // nothing would pass.
    for (const auto& spec : OptionControls())
        if (spec.stored && !spec.deviceList)
            ResetOptionControl(Control(spec.name.toLatin1().constData()), spec);
    main.manual[0].clear();
    main.currentFolder.clear();
    ASSERT_TRUE(logic.LoadSettings());

    for (auto it = changed.begin(); it != changed.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(FullValue(Control(it.key().toLatin1().constData())).toStdString(),
                  it.value().toStdString());
    }
    EXPECT_EQ(main.manual[0], "Camera \"Front\"");
    EXPECT_EQ(main.currentFolder, "/media/clips/2026");
    EXPECT_FALSE(main.loadingSettings);
}

TEST_F(Controller, AFailedDataFileSaveStillWritesTheSettings)
{
    // The data file and the settings file are separate results: this failure neither changes the
    // return value nor opens a box. It stays switched on for the second half, where the single box
    // must come from the settings file alone.
    main.infoFileSaves = false;
    EXPECT_TRUE(logic.SaveSettings());
    EXPECT_TRUE(fs::exists(main.SettingsFileName()));
    EXPECT_TRUE(main.boxes.isEmpty());

    // A settings file that cannot be written is reported, once, with the reason.
    main.storeFile = dir.str() + "/no such folder/Orvanta.ini";
    EXPECT_FALSE(logic.SaveSettings());
    ASSERT_EQ(main.boxes.size(), 1);
    EXPECT_TRUE(main.boxes[0].startsWith("error: ERROR: settings could not be saved.\n\ncannot write "));
    EXPECT_TRUE(main.boxes[0].contains("No such file or directory")) << main.boxes[0].toStdString();
    EXPECT_EQ(main.logLines.size(), 1);
}

TEST_F(Controller, ASettingsFileThatCannotBeReadIsNeverSavedOver)
{
    // Each row puts something unreadable at the settings path. The reason is the part of the
    // message that has to appear in the load box, the log line and the save box.
    struct Row {
        const char* kind;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    // An ASSERT inside a lambda leaves only that lambda, so a failed mkfifo is recorded but the
    // row still runs on.
    const Row rows[] = {
        {"named pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const std::string& f) { fs::create_directory(f); }, "not a regular file"},
        {"no read permission",
         [](const std::string& f) {
             // The stream is a temporary that closes at the end of this statement, so the text is
             // on file before the next line takes the read permission away.
             std::ofstream(f) << "[OptionsForm.rsPropSaver]\r\nacNumberEditMaxFileSize.Value=777\r\n";
             fs::permissions(f, fs::perms::owner_write);
         },
         "Permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        if (std::string(row.kind) == "no read permission" && ::geteuid() == 0)
            continue; // root reads anything
        const std::string file = main.SettingsFileName();
        row.make(file);
        // Taken without following links and compared after the save. A save that replaced the pipe
        // or folder with a regular file would show in the type, and one that wrote a new file in
        // place of the write-only one would show in the permissions.
        const auto before = fs::symlink_status(file);
        main.boxes.clear();
        main.logLines.clear();

        // Loading does not hang on the pipe; it tells why, in a box and the log.
        EXPECT_FALSE(logic.LoadSettings());
        EXPECT_FALSE(main.loadingSettings);
        ASSERT_EQ(main.boxes.size(), 1);
        EXPECT_TRUE(main.boxes[0].contains("settings file could not be read")) << main.boxes[0].toStdString();
        EXPECT_TRUE(main.boxes[0].contains(row.reason)) << main.boxes[0].toStdString();
        ASSERT_EQ(main.logLines.size(), 1);
        EXPECT_TRUE(main.logLines[0].contains(row.reason));

        // Saving leaves the file as it was and says why.
        EXPECT_FALSE(logic.SaveSettings());
        // One box from the load and one from the save: the refusal is reported again for each
        // attempt.
        ASSERT_EQ(main.boxes.size(), 2);
        EXPECT_TRUE(main.boxes[1].startsWith("error: ERROR: settings could not be saved.\n\n"));
        EXPECT_TRUE(main.boxes[1].contains(row.reason)) << main.boxes[1].toStdString();
        EXPECT_EQ(fs::symlink_status(file).type(), before.type());
        EXPECT_EQ(fs::symlink_status(file).permissions(), before.permissions());

        // Other files, a named configuration among them, still save.
        EXPECT_TRUE(logic.SaveConfigurationFile(main.savedConfigurationsFolder + "/Mine.cfg", false));
        // The path has to be free for the next row, as mkfifo and create_directory do not replace
        // what is there.
        fs::permissions(file, fs::perms::owner_all);
        fs::remove_all(file);
    }
}

// What a crash or a broken disk leaves in place of the settings file loads
// as the defaults; before anything is saved over it, it is kept under a
// dated name beside it, and the user is told once.
TEST_F(Controller, ASettingsFileWithoutAnySettingIsKeptAsideBeforeItIsSavedOver)
{
    std::string garbage;
    // A fixed seed and unsigned wrap-around give the same bytes on every run. One byte is taken
    // from each step, from bit 16 upwards, until there are 3000.
    for (unsigned x = 12345; garbage.size() < 3000;) {
        x = x * 1103515245u + 12345u;
        const char c = char(x >> 16);
        // An equals sign could make a line look like a setting, and the file would no longer count
        // as one without any.
        garbage += c == '=' ? '-' : c;
    }
    const struct {
        const char* kind;
        std::string bytes;
        bool keptAside;
    } rows[] = {
        {"zero bytes", std::string(4096, '\0'), true},
        {"binary garbage", garbage, true},
        {"empty file", "", false},
        {"blank lines", "\r\n\r\n", false},
    };
    // The name of the kept file contains the time, so the clock is held still to make that name
    // predictable.
    ZQ_SetCurrentTimeSource([] { return std::time_t(1766000000); });
    // Formatted with the same function and the same instant as the frozen clock, because local
    // time, and so the name, depends on the time zone of the machine.
    const std::string aside =
        main.SettingsFileName() + ".unreadable-" + *ZQ_FormatLocalTimeC("%Y%m%d-%H%M%S", 1766000000, 64);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        std::ofstream(main.SettingsFileName(), std::ios::binary) << row.bytes;
        main.status.clear();
        main.logLines.clear();
        main.boxes.clear();
        EXPECT_TRUE(logic.LoadSettings());
        if (row.keptAside) {
            // Checked before any save, so the bytes must already be kept aside when loading ends.
            // The comparison covers the whole content, zero bytes included.
            EXPECT_EQ(TempDir::read(aside), row.bytes);
            ASSERT_EQ(main.logLines.size(), 1);
            EXPECT_TRUE(main.logLines[0].contains(QString::fromStdString(aside)))
                << main.logLines[0].toStdString();
            ASSERT_EQ(main.status.size(), 1);
            EXPECT_TRUE(main.status[0].contains(QString::fromStdString(aside)));
        } else {
            // A file with nothing in it, or only line ends, holds nothing worth keeping. It loads
            // as the defaults with neither a copy nor a log line.
            EXPECT_FALSE(fs::exists(aside));
            EXPECT_TRUE(main.logLines.isEmpty());
        }
        EXPECT_TRUE(main.boxes.isEmpty());
        EXPECT_TRUE(logic.SaveSettings());
        // An equals sign is the sign of a stored setting here; none of the rows' own bytes contain
        // one, so it must come from the save.
        EXPECT_NE(TempDir::read(main.SettingsFileName()).find('='), std::string::npos);
        // The saved file is a settings file again: nothing more is kept or said.
        EXPECT_TRUE(logic.LoadSettings());
        EXPECT_TRUE(logic.SaveSettings());
        EXPECT_EQ(main.logLines.size(), row.keptAside ? 1 : 0);
        if (row.keptAside) {
            // The second round of loading and saving must not replace the kept bytes with the new,
            // readable settings.
            EXPECT_EQ(TempDir::read(aside), row.bytes);
        }
        // With the clock standing still every row would use the same name, so a leftover would
        // spoil the next row. Removing a file that does not exist is no error here.
        fs::remove(aside);
    }
    ZQ_SetCurrentTimeSource({});
}

TEST_F(Controller, SavingWhileLoadingWritesNothing)
{
    // A save at this point would store controls that are only half loaded. It is refused without a
    // box, unlike a failed write, because nothing went wrong for the user.
    main.loadingSettings = true;
    EXPECT_FALSE(logic.SaveSettings());
    EXPECT_FALSE(fs::exists(main.configFolder + "Orvanta.ini"));
    EXPECT_TRUE(main.boxes.isEmpty());
}

TEST_F(Controller, ResultCodesDriveTheMainWindow)
{
    // Accept and apply differ only in the preview rule, which runs when the dialog goes away. An
    // empty code means no button was pressed and does nothing.
    const struct {
        const char* code;
        QStringList calls;
    } rows[] = {
        {"accept", {"register hotkeys", "preview rule"}},
        {"apply", {"register hotkeys"}},
        {"help", {"help"}},
        {"", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        main.calls.clear();
        form.ReturnCode = r.code;
        logic.OnOptionsDialogResult(&form);
        EXPECT_EQ(main.calls, r.calls);
    }
    form.ReturnCode = "ok";
    logic.OnOptionsDialogResult(&form);
    // The whole list is compared, so this also proves that none of the four known codes above
    // opened a box.
    EXPECT_EQ(main.boxes, QStringList{"error: ERROR: Unknown Options return string code: ok"});
}

TEST_F(Controller, CancelBringsBackTheOptionsOfTheOpening)
{
    auto* max = Control<QSpinBox>("acNumberEditMaxFileSize");
    logic.ShowOptionsDialog();
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(fs::exists(logic.GetTemporaryOptionsFile()));
    // The temporary copy goes to a file of its own, and afterwards the store must again be the
    // normal settings file, or the next save would land in the copy.
    EXPECT_EQ(main.storeFile, main.SettingsFileName());
    max->setValue(1234);
    Control<QPushButton>("ButtonCancel")->click();
    EXPECT_FALSE(form.isVisible());
    // 500 is the first-run default the control held at the opening. The member below started at 0,
    // so its 500 shows that the restored options were applied as well as loaded.
    EXPECT_EQ(max->value(), 500);
    EXPECT_EQ(main.maxFileSizeMB, 500);
    EXPECT_EQ(HotkeyRegistrations(), 1);
    EXPECT_EQ(main.storeFile, main.SettingsFileName());

    logic.DeleteTemporaryOptions();
    EXPECT_FALSE(fs::exists(logic.GetTemporaryOptionsFile()));
}

TEST_F(Controller, CancelNeverBringsBackAnOlderCopyThanTheOpeningsOwn)
{
    auto* max = Control<QSpinBox>("acNumberEditMaxFileSize");
    logic.ShowOptionsDialog();
    Control<QPushButton>("ButtonAccept")->click();
    // Accepting leaves the copy on disk. That leftover is what the failed second opening could
    // mistake for its own.
    ASSERT_TRUE(fs::exists(logic.GetTemporaryOptionsFile()));
    const std::string older = TempDir::read(logic.GetTemporaryOptionsFile());

    // The disk is full when the options open again: the copy is not taken,
    // and the user is told why.
    max->setValue(800);
    // Makes the write fail with the error of a full disk. It is disarmed straight after the
    // opening, so that later writes work normally.
    ZqWriteFaults::Arm(ZqWriteStep::Write, 1, ENOSPC);
    logic.ShowOptionsDialog();
    ZqWriteFaults::Disarm();
    ASSERT_EQ(main.boxes.size(), 1);
    EXPECT_TRUE(main.boxes[0].contains(std::strerror(ENOSPC))) << main.boxes[0].toStdString();
    EXPECT_EQ(TempDir::read(logic.GetTemporaryOptionsFile()), older);

    max->setValue(1234);
    Control<QPushButton>("ButtonCancel")->click();
    // Three values tell the outcomes apart: 500 would come from the older copy and 800 from a copy
    // of this opening. 1234 means that nothing was loaded and the edit stays.
    EXPECT_EQ(max->value(), 1234);
    EXPECT_TRUE(main.status.last().startsWith("ERROR: the previous settings cannot be brought back"));
}

TEST_F(Controller, OpeningWhileOpenActsAsAccept)
{
    logic.ShowOptionsDialog();
    Control<QSpinBox>("acNumberEditWarningFileSize")->setValue(321);
    logic.ShowOptionsDialog();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ReturnCode, "accept");
    EXPECT_EQ(main.warningFileSizeMB, 321);
    // Hotkeys are cleared when the dialog opens and registered again when it is accepted. The
    // second call must not clear them again, or they would be cleared twice and registered once.
    EXPECT_EQ(main.calls.count("clear hotkeys"), 1);
    EXPECT_EQ(HotkeyRegistrations(), 1);
}

TEST_F(Controller, OpeningOrLoadingWhileRecordingIsRefused)
{
    const QString refusal =
        "warning: There is a recording in progress.\r\n\r\nYou need to stop that recording "
        "before you can ";
    main.isRecording = true;
    logic.ShowOptionsDialog();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(main.boxes, QStringList{refusal + "change any options."});

    // Saving a named configuration is still allowed during a recording. The file holds 77 and the
    // control goes back to 500, so a load that got through would show as 77.
    auto* max = Control<QSpinBox>("acNumberEditMaxFileSize");
    max->setValue(77);
    ASSERT_TRUE(logic.SaveConfigurationFile(main.savedConfigurationsFolder + "/Other.cfg", false));
    max->setValue(500);
    main.boxes.clear();
    main.calls.clear();
    logic.LoadConfigurationByIndex(0);

    EXPECT_EQ(max->value(), 500);
    EXPECT_EQ(main.calls, QStringList{"beep"});
    EXPECT_EQ(main.boxes, QStringList{refusal + "load a saved configuration file."});
}

TEST_F(Controller, SaveAsListsTheNewFileInTheConfigurationsMenu)
{
    TempDir& d = dir;
    // These paths are relative to the temporary folder and lie in the same configuration folder
    // the fake window uses.
    d.write("config/SavedConfigurations/InitialDefaultConfig.cfg", "");
    d.write("config/SavedConfigurations/Studio/Evening.cfg", "");
    d.write("config/SavedConfigurations/Old/Retired.cfg", "");
    d.write("config/SavedConfigurations/notes.txt", "");
    main.saveAsAnswer = QString::fromStdString(main.savedConfigurationsFolder + "/Booth.cfg");

    logic.ConfigurationsSaveAs();

    EXPECT_TRUE(fs::exists(main.savedConfigurationsFolder + "/Booth.cfg"));
    EXPECT_EQ(main.status.last(), "Saved curtent options to configuration file: " + main.saveAsAnswer);
    // Names lose their extension, keep their subfolder and come sorted. The text file and the
    // configuration under Old are left out.
    EXPECT_EQ(main.menu, (std::vector<std::string>{"Booth", "InitialDefaultConfig", "Studio/Evening"}));
    EXPECT_EQ(main.storeFile, main.SettingsFileName());
}

TEST_F(Controller, ExitDuringAConfigurationLoadSavesToTheSettingsFile)
{
    const std::string cfg = main.savedConfigurationsFolder + "/Party.cfg";
    ASSERT_TRUE(logic.SaveConfigurationFile(cfg, false));
    // Kept to prove later that the save on exit did not touch the configuration being loaded.
    const auto cfgTime = fs::last_write_time(cfg);

    std::string storeAtClose;
    // This runs from inside LoadConfigurationFile. A true answer means the close has been put off,
    // and the controller itself closes the window once the load is done.
    main.onFillMonitorList = [this] {
        // The desktop asks the program to end while the configuration loads.
        if (logic.DeferCloseIfBusy())
            main.exitRequested = true;
    };
    main.onClose = [&] {
        // Copied at the moment of closing, since looking only after the load would not show which
        // file the exit save was aimed at.
        storeAtClose = main.storeFile;
        logic.SaveSettings();
    };
    ASSERT_TRUE(logic.LoadConfigurationFile(cfg, true));

    EXPECT_EQ(main.calls.count("close"), 1);
    EXPECT_EQ(storeAtClose, main.SettingsFileName());
    EXPECT_TRUE(fs::exists(main.SettingsFileName()));
    EXPECT_EQ(fs::last_write_time(cfg), cfgTime);
}

TEST_F(Controller, FoldersFollowTheFolderTable)
{
    Control<ZqPathEdit>("JamPathEdit_NewRecordingsDir")->SetPath("%CURDIR%/Takes");
    logic.ApplyOptions();
    // An empty top folder is "MediaFiles" in the configuration folder, made now.
    EXPECT_EQ(main.topMediaFolder, main.configFolder + "MediaFiles");
    EXPECT_TRUE(fs::is_directory(main.topMediaFolder));
    // The placeholder is kept as typed and not expanded when options are applied.
    EXPECT_EQ(main.newRecordingsFolder, "%CURDIR%/Takes");
    EXPECT_EQ(main.tempFolder, main.configFolder + "Temp");
    EXPECT_TRUE(fs::is_directory(main.tempFolder));
    EXPECT_EQ(main.currentFolder, main.topMediaFolder);

    // The current folder stays only when it lies inside the top folder by
    // whole path components.
    const struct {
        std::string current;
        bool kept;
    } rows[] = {
        {main.topMediaFolder + "/2026/March", true},
        {main.topMediaFolder, true},
        {main.topMediaFolder + "2/Other", false},
        {main.configFolder, false},
    };
    // The third row begins with the same letters as the top folder, as in "MediaFiles2/Other"
    // against "MediaFiles", but is a sibling, so a plain prefix test would wrongly keep it. The
    // first row is never created on disk: the check looks at the path alone.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.current);
        main.currentFolder = r.current;
        logic.KeepCurrentFolderInTopFolder();
        EXPECT_EQ(main.currentFolder, r.kept ? r.current : main.topMediaFolder);
    }
}

TEST_F(Controller, TopFolderFieldAppliesOnlyAnotherExistingFolder)
{
    // The option stays as stored (empty: "MediaFiles" in the configuration
    // folder) when the field merely loses its focus.
    logic.ApplyOptions();
    auto* option = Control<ZqPathEdit>("JamPathEdit_MediaDirectory");
    ASSERT_TRUE(option->Path().isEmpty());
    const std::string top = main.topMediaFolder;
    const std::string elsewhere = dir.str() + "/Footage";
    fs::create_directories(elsewhere);
    // Applying once has already registered the hotkeys, so the later checks compare with this
    // count and not with zero.
    const int appliesBefore = HotkeyRegistrations();
    main.status.clear();

    // The first three rows name the current top folder in different spellings. The next three are
    // a missing folder, a file and a relative name. An empty field and a real folder given during
    // a load complete the list.
    const struct {
        std::string field;
        bool loading;
    } ignored[] = {
        {top, false},
        {top + "/", false},
        {top + "/./", false},
        {dir.str() + "/Missing", false},
        {dir.file("plain.txt"), false},
        {"Footage", false},
        {"", false},
        {elsewhere, true},
    };
    // Written after the table is built but before the loop, so the row that names it meets an
    // existing file and not a missing path.
    dir.write("plain.txt", "x");
    for (const auto& r : ignored) {
        SCOPED_TRACE(r.field);
        main.loadingSettings = r.loading;
        logic.TopFolderFieldEdited(QString::fromStdString(r.field));
        EXPECT_TRUE(option->Path().isEmpty());
        EXPECT_EQ(main.topMediaFolder, top);
        EXPECT_EQ(HotkeyRegistrations(), appliesBefore);
    }
    EXPECT_FALSE(fs::exists(dir.str() + "/Missing"));
    // Only a path that was really typed, and is no folder, is reported, with
    // the folder that stays.
    ASSERT_EQ(main.status.size(), 3);
    EXPECT_EQ(main.status[0].toStdString(), "Not a folder, the top-level folder stays as it was: " + top);

    // The change that then succeeds takes the out-of-date report away.
    main.loadingSettings = false;
    logic.TopFolderFieldEdited(QString::fromStdString(elsewhere));
    EXPECT_TRUE(main.status.last().isEmpty());
    EXPECT_EQ(option->Path().toStdString(), elsewhere);
    EXPECT_EQ(main.topMediaFolder, elsewhere);
    // The old current folder lies outside the new top folder, so it moves along with it.
    EXPECT_EQ(main.currentFolder, elsewhere);
    EXPECT_EQ(HotkeyRegistrations(), appliesBefore + 1);
}

TEST_F(Controller, NothingIsAppliedBeforeStartUpAllowsIt)
{
    // Start-up has not yet released the options, so applying must leave folders and hotkeys as
    // they are.
    main.optionsApplicable = false;
    logic.ApplyOptions();
    EXPECT_TRUE(main.topMediaFolder.empty());
    EXPECT_EQ(HotkeyRegistrations(), 0);
}
