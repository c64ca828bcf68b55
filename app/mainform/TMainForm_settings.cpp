// Settings file and named configurations of the main window. The logic lives
// in TOptionsController; these are the window's entry points.
#include "app/mainform/TMainForm.h"

#include "app/options/TOptionsController.h"
#include "foundation/qt/ZqPathText.h"
#include "platform/ZqDesktopOpenFailure.h"
#include "platform/ZqOpenerWatch.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

// Only remembers the name; nothing is read or written here.
void TMainForm::SetSettingsFileName(const std::string& fileName)
{
    SettingsStoreFile = fileName;
}

// A missing controller counts as failure, so false does not tell the caller whether the save
// itself went wrong. The same holds for the other load and save calls below.
bool TMainForm::SaveSettings()
{
    TOptionsController* logic = OptionsLogic();
    return logic && logic->SaveSettings();
}

bool TMainForm::LoadSettings()
{
    TOptionsController* logic = OptionsLogic();
    return logic && logic->LoadSettings();
}

bool TMainForm::SaveConfigurationFile(const std::string& fileName, bool showStatus)
{
    TOptionsController* logic = OptionsLogic();
    return logic && logic->SaveConfigurationFile(fileName, showStatus);
}

bool TMainForm::LoadConfigurationFile(const std::string& fileName, bool showStatus)
{
    TOptionsController* logic = OptionsLogic();
    return logic && logic->LoadConfigurationFile(fileName, showStatus);
}

void TMainForm::RebuildConfigurationsMenu()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->RebuildConfigurationsMenu();
}

// The strings are simply joined, so ConfigFolder must already end with a separator or the file
// name runs into the folder's name.
std::string TMainForm::GetTemporaryOptionsFile() const
{
    return ConfigFolder + "options.tmp";
}

void TMainForm::SaveTemporaryOptions()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->SaveTemporaryOptions();
}

void TMainForm::RevertOptions()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->RevertOptions();
}

void TMainForm::DeleteTemporaryOptions()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->DeleteTemporaryOptions();
}

// Without a controller the answer is true, the reverse of the load and save calls above, so the
// action goes ahead instead of being blocked.
bool TMainForm::CheckNotRecording(const QString& action)
{
    TOptionsController* logic = OptionsLogic();
    return !logic || logic->CheckNotRecording(action);
}

void TMainForm::MMenuItem_ConfigurationsSaveAsClick()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->ConfigurationsSaveAs();
}

// The menu item carries its configuration index in the tag property, so the index has to be put
// there when the item is made. A null sender is ignored.
void TMainForm::MMenuItem_LoadConfigurationClick(QAction* sender)
{
    TOptionsController* logic = OptionsLogic();
    if (logic && sender)
        logic->LoadConfigurationByIndex(sender->property(kMenuItemTagProperty).toInt());
}

bool TMainForm::OpenFolderInFileManager(const std::string& folder)
{
    return OpenWithDesktop(QString::fromStdString(folder), true);
}

// True means that the drive answered and the opener accepted the path. False can also come back
// for a slow drive whose folder is opened later, so it is no proof of failure.
bool TMainForm::OpenWithDesktop(const QString& path, bool folder)
{
    // The look at the path runs on a worker: a folder on a drive that does
    // not answer is opened once it does.
    auto there = std::make_shared<bool>(false);
    // Both flags are shared pointers because the callbacks can run after this method has returned,
    // when plain locals would be gone.
    auto opened = std::make_shared<bool>(false);
    const bool answered = OnMediaDrive(
        ZqPathFromQString(path),
        [path, folder, there] {
            const QFileInfo info(path);
            *there = folder ? info.isDir() : info.exists();
        },
        [this, path, folder, there, opened] {
            // A missing path is not handed to the opener at all; it ends in the same report as a
            // path the opener refused.
            if (*there && Platform.opener->openFile(path))
                *opened = true;
            else
                ReportDesktopOpenFailures({path}, folder);
        });
    return answered && *opened;
}

bool TMainForm::OpenAddressWithDesktop(const QString& address)
{
    if (Platform.opener->openUrl(address))
        return true;
    Platform.messages->show(this, ZqMessageBoxes::Warning, AppName, ZqDesktopOpenAddressFailureText(address));
    return false;
}

void TMainForm::WatchDesktopOpener()
{
    QPointer<TMainForm> self(this);
    // The handler holds a QPointer and not a bare this, since it stays registered independently of
    // the window's life. The exit flags are tested when the timer fires, so a shutdown that began
    // in between still suppresses the message.
    ZqSetOpenerFailureHandler([self](const QString& target, int status) {
        // Not inside the notifier that saw the opener end.
        QTimer::singleShot(0, self, [self, target, status] {
            if (!self || self->ExitRequested || self->SessionEnding)
                return;
            const QString text = ZqDesktopOpenerFailedText(target, status);
            // Only the first line of the text goes into the log, followed by the target, while the
            // message box shows the whole text.
            self->OperationsLog.WriteStampLine(text.section(QLatin1Char('\n'), 0, 0).toStdString() + " " +
                                               target.toStdString());
            self->Platform.messages->show(self, ZqMessageBoxes::Warning, self->AppName, text);
        });
    });
}

void TMainForm::ReportDesktopOpenFailures(const QStringList& paths, bool folders)
{
    if (!paths.isEmpty())
        Platform.messages->show(this, ZqMessageBoxes::Warning, AppName,
                                ZqDesktopOpenFailureText(paths, folders));
}

void TMainForm::MMenuItem_ManageConfigFilesClick()
{
    OpenFolderInFileManager(SavedConfigurationsFolder);
}

void TMainForm::MMenuItem_ManageToolFilesClick()
{
    OpenFolderInFileManager(ToolsFolder);
}
