#pragma once

#include "app/options/TOptionsFormHost.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QFrame;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QWidget;
class TKvOptionsTree_Connector;
class ZqFontButton;
class ZqPageControl;

// The program's options dialog. Its controls are the settings themselves:
// code everywhere reads them by name. It is non-modal and reports how it was
// closed through OnResult.
class TOptionsForm : public QDialog {
    Q_OBJECT

public:
    explicit TOptionsForm(QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // The main window; without one the dialog acts on itself only.
    void SetHost(TOptionsFormHost* host) { Host = host; }

    // "help", "apply", "accept" or "cancel"; emptied whenever the dialog is shown.
    QString ReturnCode;
    std::function<void(TOptionsForm*)> OnResult;
    bool ApplyingCaptureOptions = false;

    // A setting control by its name, or nullptr.
    template <class T = QWidget> T* Control(const QString& name) const { return findChild<T*>(name); }
    // A page by its name, or nullptr.
    QWidget* Page(const QString& name) const;
    QWidget* ActivePage() const;
    void SetActivePage(QWidget* page);
    bool IsPageTabVisible(QWidget* page) const;

    void DoShowNonModal();
    void RefreshAllOptions();
    void CloseWithCommand(const QString& code);
    void NotifyOwner();
    bool IsBusy() const;

    void AdjustToUserInterfaceOptionChange();
    void UserInterfaceOptionChange();
    void UserInterfaceOptionChange_AndRestartPreview();
    void ChangeRequiringMainWindowResize();
    void SecondaryMonitorOptionChange();
    void RebuildSubjectButtons(bool rebuild);
    void EnableSubjectButtons(bool on);

    void ButtonAcceptClick();
    void ButtonCancelClick();
    void ButtonApplyClick();
    void ButtonHelpClick();
    void Button_RefreshSources1Click();

    // The four custom entries of the options saver; false for an unknown name.
    bool rsPropSaverGetUserProperty(const QString& name, QString& value);
    bool rsPropSaverSetUserProperty(const QString& name, const QString& value);

    // Capture-device side, filled in with the capture session.
    void PrepareVideoDevicesForOptionChange();
    void DoRefreshAudioVideoDevices();
    void ApplyDevices(bool reconnect);
    void ApplyVideoDevice(bool reconnect);
    void ApplyAudioDevice(bool reconnect);
    void ApplyVideoCaptureOptions(bool reconnect);
    void ApplyAudioCaptureOptions(bool reconnect);
    void ApplyAudioRecording();
    void FillVideoDeviceLists();
    void FillAudioDeviceLists();
    // After the settings file is read: the device lists, the stored values
    // (loadStoredValues runs the options saver) and applying them.
    void ApplyStoredCaptureOptions(const std::function<void()>& loadStoredValues);
    void RefillAndApplyVideoSide();
    void RefillAndApplyAudioSide();
    void OnDevicesApplied();
    // The engine's recording configuration at a start, and its preview
    // configuration otherwise (de-interlacing, native format, frame grabber).
    void ApplyRecordingDeinterlacing();
    void ApplyRecordingFrameGrabber();
    void RestorePreviewFrameGrabber();
    void ApplyCompressionSettings(int quality, int dataRate);
    bool GetCompressionSupport(bool& quality, bool& dataRate) const;
    void UpdateCompressionLabels();
    // Video device (input) - format [(fps)], then audio device - input - format.
    QString GetDeviceSummary(bool withFrameRate) const;
    // The property-sheet lists' choices.
    void ShowVideoPropertySheet(int index);
    void ShowAudioPropertySheet(int index);
    void ShowCompressionPropertySheet(int index);

    // Message boxes go through this hook so that tests can read them.
    std::function<void(const QString&)> ShowError;

    QWidget* OptionTreePanel = nullptr;
    QTreeWidget* OptionTreeTreeView = nullptr;
    QSplitter* OptionsTreeSplitter = nullptr;
    QWidget* RightHandPanel = nullptr;
    QFrame* PageControlPanel = nullptr;
    ZqPageControl* OptionTreePageControl = nullptr;
    QWidget* ButtonControlPanel = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonAccept = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonHelp = nullptr;
    TKvOptionsTree_Connector* KvOptionsTree_Connector = nullptr;

    // Escape: Cancel.
    void reject() override;

protected:
    // A close of the visible dialog (title bar, Alt+F4, close()) is a Cancel,
    // except while the program ends: then it only hides.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void BuildPages();
    void BuildTree();
    void ConnectChangeHandlers();
    // Guard of the change handlers.
    bool HandlersAllowed() const;
    QComboBox* CaptureCombo(const char* name) const;
    int CaptureIndex(const char* name, int fallback) const;
    bool CaptureChecked(const char* name) const;
    // The tree layout or the reduced two-tab layout.
    void ApplyDialogLayout(bool treeLayout);
    void Error(const QString& text);
    // The font chooser on a font button; true when the user chose a font.
    bool ChooseFont(ZqFontButton* button);

    TOptionsFormHost* Host = nullptr;
    TOptionsFormHost NoHost;
    TOptionsFormHost& H() const { return Host ? *Host : const_cast<TOptionsFormHost&>(NoHost); }
};
