// The options dialog and the applying of options, seen from the main window.
// The logic lives in TOptionsController; this file binds it to the window.
#include "app/mainform/TMainForm.h"

#include "app/ApplicationInfo.h"
#include "app/options/TOptionsController.h"
#include "app/options/TOptionsForm.h"
#include "app/settings/ZqPathEdit.h"
#include "forms/TOverlayForm.h"
#include "foundation/ZqTemplates.h"
#include "foundation/qt/ZqPathText.h"
#include "foundation/qt/ZqWidgetHelpers.h"
#include "platform/ZqSessionEnd.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// For paths and file names. Error texts from the system go through fromLocal8Bit instead, as in
// CreateOperationsLog.
QString Q(const std::string& s)
{
    return ZqPathToQString(s);
}

} // namespace

// The main window as the settings logic and the options dialog see it.
class TMainFormOptionsHost : public TSettingsHost, public TOptionsFormHost {
public:
    // Keeps a reference, so the host must not be used after the form is gone. The form holds it in
    // OptionsHost, filled by OptionsLogic.
    explicit TMainFormOptionsHost(TMainForm& form) : m(form) {}

    // ---- TSettingsHost ----
    std::string SettingsFileName() const override { return m.GetSettingsFileName(); }
    void SetStatusText(const QString& text) override { m.SetStatusText(text); }
    QString StatusText() const override { return m.StatusBarPanel0->text(); }
    void ErrorBeep() override { m.ErrorBeep(QStringLiteral("refused")); }
    void ShowErrorBox(const QString& text) override
    {
        // Nobody waits on a box at the end: stderr has it, and the callers
        // have logged it.
        if (m.EndUnderWay()) {
            ZqSessionEnd::report(m.AppName, text);
            return;
        }
        m.Platform.messages->show(&m, ZqMessageBoxes::Error, m.AppName, text);
    }
    void ShowWarningBox(const QString& text) override
    {
        // Same rule as in ShowErrorBox: once the end is under way the text is reported without a
        // box that would wait for a click.
        if (m.EndUnderWay()) {
            ZqSessionEnd::report(m.AppName, text);
            return;
        }
        m.Platform.messages->show(&m, ZqMessageBoxes::Warning, m.AppName, text);
    }
    void LogLine(const QString& text) override { m.OperationsLog.WriteLine(text.toStdString(), true, true); }
    // The second argument is ignored. An empty result means that the operator cancelled, so
    // callers must not take it for a file name.
    QString AskConfigurationFileName(const QString& title, const QString&, const QString& defaultExtension,
                                     const QString& folder) override
    {
        QFileDialog dialog(&m, title, folder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(
            {QStringLiteral("configuration files (*.cfg)"), QStringLiteral("all files (*)")});
        // Completes a name typed without an extension: with "cfg" as the default, "studio" comes
        // back as "studio.cfg".
        dialog.setDefaultSuffix(defaultExtension);
        dialog.setSizeGripEnabled(true);
        ZQ_GiveFileDialogRoom(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    }
    void OpenFolder(const QString& folder) override { m.OpenFolderInFileManager(folder.toStdString()); }
    void ShowAdvancedOptionsItemAndReapply() override
    {
        m.AOItemsFlag->setVisible(true);
        m.ReapplyUserInterfaceOptions();
    }
    void CloseMainWindow() override { m.close(); }
    void KeepFormsOnMonitor() override
    {
        // The casts give the list one common type, which the loop needs. The options and overlay
        // forms may not exist yet, hence the null test below.
        for (QWidget* form : {static_cast<QWidget*>(&m), static_cast<QWidget*>(OptionsForm),
                              static_cast<QWidget*>(OverlayForm)})
            if (form)
                ZQ_KeepFormOnMonitor(form);
    }
    void FillConfigurationsMenu(const std::vector<ConfigEntry*>& entries) override
    {
        m.FillMenuFromConfigEntries(entries, m.MMenuItem_Configurations,
                                    &TMainForm::MMenuItem_LoadConfigurationClick,
                                    TMainForm::kConfigurationImageIndex);
    }
    void ClearHotkeys() override { m.ClearHotkeys(); }
    void RegisterHotkeys() override { m.RegisterHotkeys(); }
    void ShowHelp() override { m.ShowHelp(); }
    void OpenAddress(const QString& address) override { m.OpenAddressWithDesktop(address); }
    void ConnectOrDisconnectToVideoAsNeeded() override { m.ConnectOrDisconnectToVideoAsNeeded(); }
    void FitThumbnailSize() override { m.FitThumbnailSize(); }
    void ShowTopFolder(const QString& topFolder) override;
    void EnsureFolder(const std::string& folder, OptionFolder which) override
    {
        // The folder kind selects just the start of the message; any kind other than Media gets
        // the recordings text.
        m.EnsureOptionFolder(folder, which == OptionFolder::Media
                                         ? QStringLiteral("The media folder does not answer: ")
                                         : QStringLiteral("The recordings drive does not answer: "));
    }
    void RerootFolderTree(const QString& topFolder) override { m.RerootFolderTree(topFolder); }
    void ReloadCurrentFolder() override { m.ReloadCurrentFolder(); }
    void SelectFolderInTree(const QString& folder) override { m.SelectFolderInTree(folder); }
    void EnableAndRefreshFolderTree() override { m.EnableAndRefreshFolderTree(); }
    void UpdateAutorun() override { m.UpdateAutorun(); }
    void UpdateRecordButton() override { m.UpdateRecordButton(); }
    void FillMonitorList() override { m.FillMonitorList(); }
    void AvoidSecondaryOnMainMonitor() override { m.AvoidSecondaryOnMainMonitor(); }
    void ApplyOverlayFonts() override { m.ApplyOverlayFonts(); }
    void SetSubjectButtonSize(int width, int height, int margin) override
    {
        m.SetSubjectButtonSize(width, height, margin);
    }
    void UpdateSecondaryTimerPosition() override { m.UpdateSecondaryTimerPosition(); }

    // ---- TOptionsFormHost ----
    bool HostInitialized() const override { return m.Initialized; }
    bool HostExitRequested() const override { return m.ExitRequested; }
    bool HostSessionEnding() const override { return m.SessionEnding; }
    bool HostLoadingSettings() const override { return m.LoadingSettings; }
    bool HostOptionsApplicable() const override { return m.OptionsApplicable; }
    // A menu item that does not exist yet counts as unchecked, so the dialog may ask this early.
    bool HostAdvancedOptionsChecked() const override { return m.AOItemsFlag && m.AOItemsFlag->isChecked(); }
    bool HostSecondaryDisplayChecked() const override { return m.IsSecondaryDisplayShown(); }
    // Reading and writing both go through Manual, so a choice is read back from the same form
    // member it was stored in.
    QString LastManuallySet(ManualChoice which) const override { return Manual(which); }
    void SetLastManuallySet(ManualChoice which, const QString& value) override { Manual(which) = value; }
    void AdjustMainWindowToOptions() override;
    void SaveTemporaryOptions() override { m.SaveTemporaryOptions(); }
    void ApplySubjectBackground() override { m.ApplySubjectBackground(); }
    void RebuildSubjectButtonBar() override { m.RebuildSubjectButtonBar(); }
    void SetSubjectButtonsEnabled(bool on) override { m.SetSubjectButtonsEnabled(on); }
    void RebuildOperatorButtons() override { m.RebuildOperatorButtons(); }
    void RefreshSubjectWindow() override { m.RefreshSubjectWindow(); }
    void UpdateSecondaryDisplay() override { m.UpdateSecondaryDisplay(); }
    void RefreshOverlayTexts() override { m.RefreshOverlayTexts(); }
    void ApplySecondaryAspect() override { m.ApplySecondaryAspect(); }
    void UpdateMainFormForSecondary() override { m.UpdateMainFormForSecondary(); }
    QString ResolveBackgroundImage(const QString& path) const override
    {
        // Answered before the resolver is asked, so that "no image chosen" stays empty and cannot
        // turn into some folder.
        if (path.isEmpty())
            return QString();
        return Q(ZQ_ResolveFolderPath(path.toStdString(), std::string(), m.BackgroundsFolder, m.ConfigFolder,
                                      std::string(), std::string(), false));
    }
    void ShowNotImplemented() override { ShowNotImplementedMessage(); }
    orvanta::capture::CaptureEngine* HostCaptureEngine() const override { return m.VideoGrabber; }
    void DisconnectVideo() override { m.DisconnectVideo(); }
    double HostCaptureFrameRate() const override { return m.GetCaptureFrameRate(); }
    void RealignViewer() override { m.PageControlMainResize(); }
    bool SaveCurrentInfoFile() override { return m.SaveCurrentInfoFile(); }

private:
    // Returns a reference into the form, which SetLastManuallySet assigns through. The method can
    // be const because the form is held by reference and is not part of the host's own state.
    QString& Manual(ManualChoice which) const
    {
        switch (which) {
        case ManualChoice::VideoDevice:
            return m.LastManuallySetVideoDevice;
        case ManualChoice::VideoFormat:
            return m.LastManuallySetVideoFormat;
        case ManualChoice::AudioDevice:
            return m.LastManuallySetAudioDevice;
        // Leaves the switch for the return at the end, which also serves any value without a case.
        // A new kind of choice therefore needs its own case, or it would share the audio format's
        // text.
        case ManualChoice::AudioFormat:
            break;
        }
        return m.LastManuallySetAudioFormat;
    }

    bool Checked(const char* name) const { return m.OptionChecked(name, false); }
    int Index(const char* name) const
    {
        // Gives -1 when the dialog or the combo box is missing, the same value Qt uses for
        // "nothing selected". Callers have to cope with it.
        auto* combo = OptionsForm ? OptionsForm->Control<QComboBox>(QLatin1String(name)) : nullptr;
        return combo ? combo->currentIndex() : -1;
    }
    void SetVisible(const char* name, bool visible) const
    {
        // Finds the widget by its object name at any depth below the form. An unknown name is
        // passed over in silence, so renaming a widget where it is built, as in
        // BuildLiveVideoPage, means changing the string here too.
        if (auto* w = m.findChild<QWidget*>(QLatin1String(name)))
            w->setVisible(visible);
    }
    void SetTabVisible(QWidget* page, bool visible, QWidget* replacement) const
    {
        // A page that is null or not in the tab widget gives -1, and the call then does nothing.
        const int i = page ? m.PageControlMain->indexOf(page) : -1;
        if (i < 0)
            return;
        // Moves to the replacement before the page disappears, so that the choice of the next tab
        // is made here and not left to Qt.
        if (!visible && m.PageControlMain->currentWidget() == page && replacement)
            m.PageControlMain->setCurrentWidget(replacement);
        // Hides the tab without removing it: the page keeps its index, and a later call can find
        // it and show it again.
        m.PageControlMain->setTabVisible(i, visible);
    }

    TMainForm& m;
};

// Takes the visibility of panels, tabs and menus from the controls of the options dialog. It reads
// them afresh and keeps no state, so it can be repeated after any change of options.
void TMainFormOptionsHost::AdjustMainWindowToOptions()
{
    // Panels below the live picture and across the top.
    SetVisible("LabelLiveVideoHeader", false);
    SetVisible("PanelLiveIdentifier", Checked("CheckBoxShowLiveIdentifierPanel"));
    // Comes after the header was hidden above, so this check box has the last word on it.
    SetVisible("LabelLiveVideoHeader", Checked("CheckBoxShowVideoDeviceInfoString"));
    SetVisible("JamPathEditTopMediaFolderMain", Checked("CheckBoxShowTopLevelEditBox"));

    // Tabs of the main window.
    if (m.PageControlMain) {
        // Entry 1 hides the tab and entry 2 shows it when there are at least two screens: with one
        // screen, 1 >= 2 is false and the tab goes. Other values show it, including the -1 that
        // Index gives without a dialog.
        const int secondary = Index("ComboBoxShowTab_SecondaryVideo");
        const bool showSecondary = secondary == 2 ? QGuiApplication::screens().size() >= 2 : secondary != 1;
        // The order matters, as the replacement of one tab may be hidden next. With the secondary
        // tab current and both it and the project tab to be hidden, the view goes first to the
        // project tab and then on to the file viewer. The other way round, it would be sent to a
        // tab already hidden. The viewer ends the chain because nothing here hides it.
        SetTabVisible(m.TabSheetSecondaryVideo, showSecondary, m.TabSheetProjectOptions);
        SetTabVisible(m.TabSheetProjectOptions, !Checked("CheckBoxHideProjectTab"),
                      m.TabSheetMediaFileViewer);
        SetTabVisible(m.TabSheetLiveVideo, !Checked("CheckBoxHideRecordingTab"), m.TabSheetMediaFileViewer);
    }

    // Panels and menus.
    SetVisible("PanelPlaybackProcessing", Checked("CheckBoxShowVideoEffectsPlaybackPanel"));
    SetVisible("PanelCameraControls", Checked("CheckBoxShowOperatorCameraControls"));
    SetVisible("PanelOperatorButtons", Checked("CheckBoxShowCustomOperatorButtons"));
    SetVisible("PanelBelow_LiveVideo", Checked("CheckBoxHideDefaultOperatorButtons"));
    // The entry in the menu bar is the menu's action. The visibility of the QMenu itself just
    // tells whether it is popped up.
    if (m.MMenuItem_RunTool)
        m.MMenuItem_RunTool->menuAction()->setVisible(Checked("CheckBoxShowMenuTools"));
    if (m.MMenuItem_Configurations)
        m.MMenuItem_Configurations->menuAction()->setVisible(Checked("CheckBoxShowMenuConfigurations"));
    m.ApplyViewerPictureFit(Index("ComboBoxMediaFileImageResizing"));
}

void TMainFormOptionsHost::ShowTopFolder(const QString& topFolder)
{
    // Without the edit field there is nothing to show or to connect, so the call ends quietly.
    auto* field = m.findChild<ZqPathEdit*>(QStringLiteral("JamPathEditTopMediaFolderMain"));
    if (!field)
        return;
    {
        // Both the field and its inner line edit are silenced. From the second call on they are
        // connected below, and setting the path here would otherwise come back as if the operator
        // had edited it.
        const QSignalBlocker block(field);
        const QSignalBlocker blockEdit(field->LineEdit());
        field->SetPath(topFolder);
    }
    field->SetBrowseStart(topFolder);
    field->setEnabled(true);
    // The mark sits on the widget itself and keeps the connections to one set. Without it a third
    // call would leave three sets, and one edit would be applied three times.
    if (field->property("orvantaTopFolderHooked").toBool())
        return;
    field->setProperty("orvantaTopFolderHooked", true);
    // The field applies when its edit ends (or a folder was browsed to), not
    // at every keystroke.
    QObject::connect(field->LineEdit(), &QLineEdit::editingFinished, &m,
                     [this, field] { m.TopFolderFieldEdited(field->Path()); });
    // While the line edit has the focus the operator may still be typing, and editingFinished will
    // deliver the result. A change without focus, such as a browsed folder, is applied at once.
    QObject::connect(field, &ZqPathEdit::PathChanged, &m, [this, field](const QString& path) {
        if (!field->LineEdit()->hasFocus())
            m.TopFolderFieldEdited(path);
    });
}

// Builds the controller on first use and returns the same one afterwards. Until the options dialog
// exists it returns null, so callers must test the result. The methods below do, and a call that
// comes too early has no effect.
TOptionsController* TMainForm::OptionsLogic()
{
    if (OptionsController)
        return OptionsController.get();
    if (!OptionsForm)
        return nullptr;
    // Must come before the controller, which is constructed with a reference to this host.
    OptionsHost = std::make_shared<TMainFormOptionsHost>(*this);
    // Filled by position: the order has to match the fields of TSettingsState. Swapping two
    // neighbours of the same type, such as two flags, would compile without a complaint.
    TSettingsState state{Initialized,
                         ExitRequested,
                         SessionEnding,
                         IsRecording,
                         LoadingSettings,
                         OptionsApplicable,
                         ApplyingFolderOptions,
                         ConfigFolder,
                         SavedConfigurationsFolder,
                         ToolsFolder,
                         SettingsStoreFile,
                         CurrentFolder,
                         TopMediaFolder,
                         NewRecordingsFolder,
                         TempFolder,
                         MaxFileSizeMB,
                         WarningFileSizeMB,
                         CountdownDisplayMode,
                         ShowTimerWhenRemaining,
                         BeepOnRealRecord};
    OptionsController =
        std::make_shared<TOptionsController>(*OptionsHost, state, this, *OptionsForm, OverlayForm);
    // The dialog gets a plain pointer; the host stays alive because the form keeps the shared one
    // in OptionsHost.
    OptionsForm->SetHost(OptionsHost.get());
    // Uses the dialog as the parent of the box, whereas ShowErrorBox of the host uses the main
    // window.
    OptionsForm->ShowError = [this](const QString& text) {
        Platform.messages->show(OptionsForm, ZqMessageBoxes::Error, AppName, text);
    };
    return OptionsController.get();
}

void TMainForm::ShowOptionsDialog()
{
    // Its settings are saved already.
    if (EndUnderWay())
        return;
    if (TOptionsController* logic = OptionsLogic())
        logic->ShowOptionsDialog();
}

void TMainForm::OnOptionsDialogResult(TOptionsForm* dialog)
{
    if (TOptionsController* logic = OptionsLogic())
        logic->OnOptionsDialogResult(dialog);
}

// Like the folder setters below, this hands the call straight to the controller. If there is no
// dialog yet the call is dropped, not remembered, so a path passed that early has to be set again.
void TMainForm::ApplyOptions()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->ApplyOptions();
}

void TMainForm::SetMediaTopFolder(const std::string& path)
{
    if (TOptionsController* logic = OptionsLogic())
        logic->SetMediaTopFolder(path);
}

void TMainForm::SetRecordingsFolder(const std::string& path)
{
    if (TOptionsController* logic = OptionsLogic())
        logic->SetRecordingsFolder(path);
}

void TMainForm::SetTempFolder(const std::string& path)
{
    if (TOptionsController* logic = OptionsLogic())
        logic->SetTempFolder(path);
}

void TMainForm::KeepCurrentFolderInTopFolder()
{
    if (TOptionsController* logic = OptionsLogic())
        logic->KeepCurrentFolderInTopFolder();
}

// Reached from the two connections made in ShowTopFolder, after an edit has ended or a folder was
// browsed to.
void TMainForm::TopFolderFieldEdited(const QString& path)
{
    if (TOptionsController* logic = OptionsLogic())
        logic->TopFolderFieldEdited(path);
}

// Sets up the view, the limits and the failure handler before opening the file, so that they
// already hold for the first line written.
void TMainForm::CreateOperationsLog()
{
    // Without a dialog the log has no view and the pointer is null.
    OperationsLog.RichEditView =
        OptionsForm ? OptionsForm->Control<QPlainTextEdit>(QStringLiteral("RichEditLog")) : nullptr;
    OperationsLog.SetMaxSize(200000);
    OperationsLog.SetTrimMode(3);
    // The name is appended directly, so ConfigFolder has to end with a separator: "/data/cfg/"
    // gives "/data/cfg/OperationsLog.txt".
    const std::string file = ConfigFolder + "OperationsLog.txt";
    // Copies the file name, because the handler is called long after this function has returned.
    OperationsLog.OnWriteFailed = [this, file](const std::string& why) {
        const QString text = QStringLiteral("ERROR: the operations log ") + Q(file) +
                             QStringLiteral(" cannot be written (") + QString::fromLocal8Bit(why) +
                             QStringLiteral("): its new lines are shown but not kept.");
        qWarning().noquote() << text;
        // After whatever status the line being logged comes with.
        QTimer::singleShot(0, this, [this, text] { SetStatusText(text); });
    };
    // If the file cannot be opened, the operator is told and the function ends: neither the
    // program start nor the startup lines below are written.
    if (!OperationsLog.Open(file, true)) {
        Platform.messages->show(this, ZqMessageBoxes::Error, AppName,
                                QStringLiteral("ATTN: ERROR CREATING LOG FILE ") + Q(file));
        return;
    }
    OperationsLog.LogProgramStart(AppNameString + " v." +
                                  ApplicationInfo::Instance().VersionText.toStdString());
    // These lines were collected in Setup before the log was open. They follow the program start
    // entry in the order they were gathered.
    for (const QString& line : Setup.startupLogLines)
        OperationsLog.WriteLine(line.toStdString(), true, true);
}

void TMainForm::CloseOperationsLog()
{
    OperationsLog.Shutdown();
}

void TMainForm::BindOptionsDialogResult()
{
    // Has to run after the dialog is created; before that it binds nothing. The dialog's result
    // then travels through OnOptionsDialogResult to the controller.
    if (OptionsForm)
        OptionsForm->OnResult = [this](TOptionsForm* dialog) { OnOptionsDialogResult(dialog); };
}

void TMainForm::ReapplyUserInterfaceOptions()
{
    // Called for its effect as well as its result: building the controller also gives the dialog
    // its host, which is thus in place before the dialog reacts to the change.
    if (OptionsLogic())
        OptionsForm->UserInterfaceOptionChange();
}
