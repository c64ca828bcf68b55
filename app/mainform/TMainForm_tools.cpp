// The Tools menu, tool runs from the menu and from button actions, and the
// menu filler shared with the Configurations menu. The tool files and the
// runner live in media/tools.
#include "app/mainform/TMainForm.h"

#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/qt/ZqPathText.h"
#include "media/tools/TZqProcessToolLauncher.h"
#include "platform/ZqProcessEndWatch.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>

namespace {

QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

std::string Std(const QString& s)
{
    return ZqPathFromQString(s);
}

// Generated items remember the handler they were made with; that, and
// nothing else, tells a filler which items are its own.
const char* const kClickHandlerProperty = "orvantaClickHandler";

constexpr qint64 kMaxIconFileSize = 4 << 20;

QByteArray HandlerKey(const TMainForm* form, TMainForm::TMenuItemClick handler)
{
    QByteArray key(reinterpret_cast<const char*>(&form), sizeof form);
    key.append(reinterpret_cast<const char*>(&handler), sizeof handler);
    return key;
}

// The image list of the menus is the icon theme here.
QIcon ImageIndexIcon(int imageIndex)
{
    switch (imageIndex) {
    case TMainForm::kToolImageIndex:
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    case TMainForm::kConfigurationImageIndex:
        return QIcon::fromTheme(QStringLiteral("document-properties"));
    default:
        return QIcon();
    }
}

// Removes the items that carry key, from the last to the first.
void RemoveGeneratedItems(QMenu* menu, const QByteArray& key)
{
    const QList<QAction*> actions = menu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if ((*it)->property(kClickHandlerProperty).toByteArray() == key) {
            menu->removeAction(*it);
            // A menu item may be rebuilding the menu from its own click.
            (*it)->deleteLater();
        }
    }
}

QAction* InsertGeneratedItem(TMainForm* form, QMenu* menu, const QByteArray& key,
                             TMainForm::TMenuItemClick handler, const QString& caption, int tag,
                             const QIcon& icon)
{
    auto* item = new QAction(icon, caption, menu);
    item->setProperty(TMainForm::kMenuItemTagProperty, tag);
    item->setProperty(kClickHandlerProperty, key);
    QObject::connect(item, &QAction::triggered, form, [form, handler, item] { (form->*handler)(item); });
    menu->insertAction(menu->actions().value(tag, nullptr), item);
    return item;
}

} // namespace

// Passes every command on, and notes the folders and files that the desktop
// could not open, to be told to the user once a run is over.
class TMainFormToolOpenWatch : public TZqToolLauncher {
public:
    explicit TMainFormToolOpenWatch(std::shared_ptr<TZqToolLauncher> inner) : Inner(std::move(inner)) {}
    int Launch(const TZqToolCommand& command) override
    {
        const int result = Inner->Launch(command);
        const bool desktopOpen =
            command.verb &&
            (command.operation == "open" || command.operation == "edit" || command.operation == "explore");
        if (result > 32) {
            ++Started;
            if (const long long pid = Inner->StartedProcess(); pid > 0)
                Processes.push_back(pid);
        } else if (desktopOpen) {
            Failed << Q(command.program);
            Folders = command.operation == "explore";
        } else {
            FailedPrograms << NotStartedText(command);
        }
        return result;
    }
    long long StartedProcess() const override { return Inner->StartedProcess(); }

    // What the status bar and the log say of a program that did not start.
    static QString NotStartedText(const TZqToolCommand& command)
    {
        const QFileInfo program(Q(command.program));
        if (program.exists())
            return QStringLiteral("Tool not run: the program '") + program.filePath() +
                   QStringLiteral("' could not be started.");
        if (command.searched)
            return QStringLiteral("Tool not run: the program '") + program.fileName() +
                   QStringLiteral("' was not found, neither in '") + program.path() +
                   QStringLiteral("' nor on the search path.");
        return QStringLiteral("Tool not run: the program '") + program.filePath() +
               QStringLiteral("' was not found.");
    }

    std::shared_ptr<TZqToolLauncher> Inner;
    QStringList Failed;
    bool Folders = false;
    QStringList FailedPrograms;
    int Started = 0;
    std::vector<qint64> Processes;
};

void TMainForm::RebuildToolsMenu()
{
    ToolManager.SetLauncher(ToolLauncher());
    ZqConfigManager<ConfigEntry>& lister = ToolManager.GetLister();
    lister.SetPatterns("*.tool", false, true);
    lister.SetDirectories(ToolsFolder);
    ToolManager.RescanToolDirectory();
    if (MMenuItem_RunTool)
        FillToolsMenu(ToolManager, MMenuItem_RunTool, &TMainForm::MMenuItem_ToolClick, kToolImageIndex);
}

void TMainForm::FillMenuFromConfigEntries(const std::vector<ConfigEntry*>& entries, QMenu* menu,
                                          TMenuItemClick handler, int imageIndex)
{
    if (!menu)
        return;
    const QByteArray key = HandlerKey(this, handler);
    RemoveGeneratedItems(menu, key);
    for (int i = 0; i < int(entries.size()) && entries[std::size_t(i)]; ++i) {
        // A '&' in a file name is text, not a mnemonic.
        QString caption = Q(entries[std::size_t(i)]->GetName());
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        InsertGeneratedItem(this, menu, key, handler, caption, i, ImageIndexIcon(imageIndex));
    }
}

void TMainForm::FillToolsMenu(TZqFileToolManager& manager, QMenu* menu, TMenuItemClick handler,
                              int defaultImageIndex)
{
    if (!menu)
        return;
    const QByteArray key = HandlerKey(this, handler);
    RemoveGeneratedItems(menu, key);
    for (int i = 0; i < manager.GetToolCount(); ++i) {
        const TZqFileTool* tool = manager.GetTool(i);
        if (!tool)
            break;
        const std::string folder = tool->GetFileFolder();
        QIcon icon = ImageIndexIcon(defaultImageIndex);
        QString iconFile;
        const std::string iconName = tool->GetIconFileName(false);
        if (!iconName.empty()) {
            iconFile = Q(ZQ_ResolveFolderPath(iconName, std::string(), folder, ConfigFolder, folder,
                                              ToolsFolder, false));
            // Only a picture that loads replaces the default: a missing name,
            // a folder, a pipe or a damaged file keeps it.
            const QFileInfo info(iconFile);
            QImage picture;
            if (info.isFile() && info.size() <= kMaxIconFileSize)
                picture = QImageReader(iconFile).read();
            if (!picture.isNull())
                icon = QIcon(QPixmap::fromImage(picture));
            else
                iconFile.clear();
        }
        QAction* item = InsertGeneratedItem(this, menu, key, handler, Q(tool->GetLabel()), i, icon);
        item->setProperty("IconFile", iconFile);
    }
}

void TMainForm::MMenuItem_RunToolClick()
{
    UpdateToolsMenuEnabled();
}

void TMainForm::UpdateToolsMenuEnabled()
{
    if (!MMenuItem_RunTool)
        return;
    const QByteArray key = HandlerKey(this, &TMainForm::MMenuItem_ToolClick);
    const QList<QAction*> actions = MMenuItem_RunTool->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->property(kClickHandlerProperty).toByteArray() == key)
            (*it)->setEnabled(IsToolEnabled((*it)->property(kMenuItemTagProperty).toInt()));
}

bool TMainForm::IsToolEnabled(int) const
{
    return true;
}

void TMainForm::MMenuItem_ToolClick(QAction* sender)
{
    Quantity = 0;
    if (sender)
        RunToolOnSelectedFiles(sender->property(kMenuItemTagProperty).toInt());
}

void TMainForm::MMenuItem_RescanToolsClick()
{
    RebuildToolsMenu();
    Platform.messages->show(
        this, ZqMessageBoxes::Information, AppName,
        QStringLiteral("Rescan of Tool directory is complete.\n\nNumber of Tools discovered: ") +
            QString::number(ToolManager.GetToolCount()));
}

void TMainForm::RunToolOnSelectedFiles(int toolIndex)
{
    if (!ToolManager.GetTool(toolIndex))
        return;
    // The tool finds the viewed file's newest markers in its data file.
    SaveCurrentInfoFile();
    std::vector<std::string> files;
    GetSelectedFileNames(files);
    const ToolMarkers markers = MenuToolMarkers();
    const auto run = [this, toolIndex, files, markers] {
        TZqFileTool* tool = ToolManager.GetTool(toolIndex);
        if (!tool)
            return;
        const std::string text = "Running tool " + tool->GetValue("label") + " on " +
                                 ZQ_IntToText(int(files.size())) + " file(s).";
        SetStateStatusText(ZqStatusLine::State::ToolRun, Q(text));
        Tstrstrmap variables;
        variables["%V_STARTFRAME%"] = ZQ_LongToText(markers.start);
        variables["%V_ENDFRAME%"] = ZQ_LongToText(markers.end);
        variables["%V_DEINTERLACE%"] = markers.deinterlace ? "1" : "0";
        // Logged first: what the run meets is logged after it.
        OperationsLog.WriteLine(text);
        StartToolRun(*tool, files, variables);
    };
    if (files.empty()) {
        run();
        return;
    }
    // The run reads the files' data files: asked for while their drive does
    // not answer, it starts once the drive does (after the data file above).
    const std::string first = files.front();
    OnMediaDrive(
        first, [first] { ZqDriveLook::Stat(first + ".dat"); }, run);
}

bool TMainForm::RunCustomToolFile(const QString& toolFileName, const QString& file, int itemIndex)
{
    TZqFileToolManager manager(ToolLauncher());
    const std::string path = ZQ_ResolveFolderPath(Std(toolFileName), ToolsFolder, ToolsFolder, ConfigFolder,
                                                  ToolsFolder, ToolsFolder, false);
    if (!manager.LoadToolFile(path)) {
        OperationsLog.WriteLine("FAILED to load custom tool file (" + path + ")");
        // A button line may already have thanked the subject: the operator
        // must learn at once that nothing ran.
        SetStatusText(QStringLiteral("Tool not run: the tool file '") + Q(path) +
                      QStringLiteral("' is missing or unreadable."));
        ErrorBeep(QStringLiteral("tool file missing"));
        return false;
    }
    TZqFileTool* tool = manager.GetTool(itemIndex);
    if (!tool) {
        OperationsLog.WriteLine("FAILED to find indexed item in custom tool file (" + path + " index " +
                                ZQ_IntToText(itemIndex) + ")");
        SetStatusText(QStringLiteral("Tool not run: the tool file '") + Q(path) +
                      QStringLiteral("' has no item ") + QString::number(itemIndex) + QStringLiteral("."));
        ErrorBeep(QStringLiteral("tool item missing"));
        return false;
    }
    RunToolItemOnFile(*tool, file, itemIndex, path);
    return true;
}

void TMainForm::RunToolItemOnFile(const TZqFileTool& tool, const QString& file, int itemIndex,
                                  const std::string& toolFileText)
{
    std::vector<std::string> files;
    if (!file.isEmpty())
        files.push_back(Std(file));
    else
        GetSelectedFileNames(files);
    if (files.empty())
        return;

    auto dataFile = std::make_shared<TFieldFile>();
    const auto run = [this, tool, files, dataFile, itemIndex, toolFileText] {
        Tstrstrmap variables;
        variables["%V_STARTFRAME%"] = ZQ_LongToText(dataFile->GetValueInt("mark.start", -1));
        variables["%V_ENDFRAME%"] = ZQ_LongToText(dataFile->GetValueInt("mark.end", -1));
        variables["%V_DEINTERLACE%"] = dataFile->GetValueBool("playback.deinterlace", false) ? "1" : "0";
        variables["%QUANTITY%"] = ZQ_IntToText(Quantity);

        const std::string label = tool.GetValue("label");
        SetStateStatusText(ZqStatusLine::State::ToolRun,
                           Q("Running tool " + label + " on " + ZQ_IntToText(int(files.size())) + " file(s)."));
        OperationsLog.WriteLine("Running custom tool " + label + " (" + toolFileText + " index " +
                                    ZQ_IntToText(itemIndex) + ") on file " + files.front() + ".",
                                true, false);
        StartToolRun(tool, files, variables);
    };
    if (file.isEmpty()) {
        run();
        return;
    }
    // The file's data file is read off its drive; the run starts once it answers.
    const std::string path = Std(file) + ".dat";
    OnMediaDrive(path, [dataFile, path] { dataFile->LoadFromFile(path); }, run);
}

void TMainForm::RunCommandLineAsTool(const QString& program, const QString& arguments, int windowState,
                                     const QString& file)
{
    TZqFileTool tool;
    tool.SetValueInt("windowstate", windowState, false);
    tool.SetValue("commandlineapp", Std(program), false);
    tool.SetValue("commandlinearg", Std(arguments), false);
    tool.SetValue("label", Std(program), false);
    SetStateStatusText(ZqStatusLine::State::ToolRun,
                       QStringLiteral("Running ") + program + QStringLiteral("."));
    RunToolItemOnFile(tool, file, 0, "directly");
}

int TMainForm::InternalToolHook(const std::string&, const std::string&, const std::string&)
{
    return 0;
}

std::shared_ptr<TZqToolLauncher> TMainForm::ToolLauncher()
{
    if (!Setup.toolLauncher)
        Setup.toolLauncher = std::make_shared<TZqProcessToolLauncher>();
    if (!ToolOpenWatch)
        ToolOpenWatch = std::make_shared<TMainFormToolOpenWatch>(Setup.toolLauncher);
    return ToolOpenWatch;
}

void TMainForm::StartToolRun(const TZqFileTool& tool, const std::vector<std::string>& files,
                             const Tstrstrmap& variables)
{
    const int run = ++ToolRunNumber;
    // The run may start later, once the list is written.
    auto copy = std::make_shared<TZqFileTool>(tool);
    if (!TZqFileToolManager::WritesList(tool)) {
        RunTool(run, [&](TZqFileToolManager& manager, const TZqToolOverrideHook& hook,
                         const TZqToolErrorReporter& reporter) {
            return manager.RunToolOnFiles(*copy, files, TempFolder, variables, hook, reporter);
        });
        return;
    }
    auto list = std::make_shared<TZqFileToolManager::ListFile>(TZqFileToolManager::PlanList(tool, files, TempFolder));
    const auto start = [this, copy, list, variables, run] {
        RunTool(run, [&](TZqFileToolManager& manager, const TZqToolOverrideHook& hook,
                         const TZqToolErrorReporter& reporter) {
            return manager.RunToolOnList(*copy, *list, variables, hook, reporter);
        });
    };
    if (!list->error.empty()) {
        start();
        return;
    }
    const std::string folder = list->Folder();
    const QString said = QStringLiteral("The temporary folder does not answer: ") + Q(folder);
    auto late = std::make_shared<bool>(false);
    const bool answered = Drives->Look(
        folder, "tool list " + std::to_string(run), [list] { list->Write(); },
        [this, start, said, late] {
            if (Closed || ExitRequested)
                return;
            if (*late && StatusLine.Text() == said)
                SetStatusText(QString());
            start();
        });
    if (!answered) {
        *late = true;
        SetStatusText(said);
    }
}

void TMainForm::RunTool(int run, const ToolStart& start)
{
    // Only a refused list is told to the user; a command that needs a file
    // and has none is skipped quietly, as the menu has always done.
    std::string refusal;
    TZqFileToolManager manager(ToolLauncher());
    ToolOpenWatch->Failed.clear();
    ToolOpenWatch->FailedPrograms.clear();
    ToolOpenWatch->Started = 0;
    ToolOpenWatch->Processes.clear();
    const bool ran = start(
        manager,
        [this](const std::string& op, const std::string& program, const std::string& args) {
            return InternalToolHook(op, program, args);
        },
        [&refusal](const std::string& message) { refusal = message; });
    // "Running tool ..." is over when nothing started or a start failed
    // (what failed is said below), and else when the programs it started
    // have ended; what went to the desktop is the desktop's.
    const bool failed = !ToolOpenWatch->Failed.isEmpty() || !ToolOpenWatch->FailedPrograms.isEmpty();
    if (!ran || failed || ToolOpenWatch->Processes.empty()) {
        EndStatusState(ZqStatusLine::State::ToolRun);
    } else {
        auto* watch = new ZqProcessEndWatch(ToolOpenWatch->Processes, this);
        connect(watch, &ZqProcessEndWatch::allEnded, this, [this, watch, run] {
            if (run == ToolRunNumber)
                EndStatusState(ZqStatusLine::State::ToolRun);
            watch->deleteLater();
        });
    }
    if (!ran) {
        SetStatusText(Q(refusal));
        OperationsLog.WriteStampLine(refusal);
        Platform.messages->show(this, ZqMessageBoxes::Warning, AppName, Q(refusal));
    }
    if (!ToolOpenWatch->FailedPrograms.isEmpty()) {
        const QString text = ToolOpenWatch->FailedPrograms.front();
        SetStatusText(text);
        OperationsLog.WriteStampLine(Std(text));
    }
    // One message for the whole run, however many files it had.
    ReportDesktopOpenFailures(ToolOpenWatch->Failed, ToolOpenWatch->Folders);
}

TMainForm::ToolMarkers TMainForm::MenuToolMarkers()
{
    return {PlayerStartMarkerFrame(), PlayerEndMarkerFrame(), PlaybackDeinterlaceChecked()};
}
