/*
 * Builds the pages of the options dialog from their control table and compares them with
 * expectations written out by hand. The first test works in both directions: each expected control
 * must be on its page with its default, and each control in the dialog's table must be expected
 * here. The others look closer at parts that a plain value cannot show, namely list lengths and
 * texts, the shipped button script, and a field that exists but stays hidden. Pages are built on
 * bare widgets, so no options form, main window or saved settings take part.
 */
#include "app/options/OptionPageBuilder.h"
#include "forms/options/OptionControlTable.h"
#include "tests/options/OptionTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// One control's expected state. The page number counts from 1, as BuildOptionPage takes it, and
// the value is in the words of ShownValue: "item 0" is the index of a fixed list, an editable
// combo gives its text, and a push button, which has no value, gives "button". Colours are printed
// as signed 32-bit numbers, so 0xFF00001B, which is 4278190107, reads as 4278190107 - 4294967296 =
// -16777189.
struct Expected {
    const char* name;
    int page;
    const char* value;
};

// First-run state of every control, transcribed independently of the table
// the dialog is built from. Backslashes of shipped paths read as '/'; colours
// are Windows colour numbers (system colours 0xFF0000nn: the title-bar
// gradient -16777189, the window colour -16777211).
const Expected kDefaults[] = {
    {"ComboBox_VideoDevice", 3, "item 0"},
    {"ComboBox_VideoFormat", 3, "item 0"},
    {"ComboBox_VideoInput", 3, "item 0"},
    {"ComboBox_VideoPropertySheet", 3, "item 0"},
    {"Button_RefreshSources1", 3, "button"},
    {"CheckGroupBoxFrameRate", 3, "off"},
    {"SpinEditFrameRate", 3, "15"},
    {"ComboBoxDeInterlate", 3, "item 0"},
    {"ComboBox_AudioDevice", 4, "item 0"},
    {"ComboBox_AudioInput", 4, "item 0"},
    {"ComboBox_AudioFormat", 4, "item 0"},
    {"ComboBox_AudioPropertySheet", 4, "item 0"},
    {"ComboBox_AudioRecordMode", 4, "item 1"},
    {"TrackBarAudioRecordLevel", 4, "90"},
    {"Button_RefreshSources2", 4, "button"},
    {"CheckBoxRenderAudioToSpeakers", 4, "off"},
    {"ComboBox_VideoCompressor", 5, "item 0"},
    {"ComboBox_VideoSubtype", 5, "item 0"},
    {"ComboBox_AudioCompressor", 5, "item 0"},
    {"ComboBoxCompressionType", 5, "item 0"},
    {"ComboBoxCompressionPropertySheets", 5, "item 0"},
    {"SpinEditCompressionQuality", 5, "0"},
    {"acNumberEditCompressionDataRate", 5, "0"},
    {"ComboBoxCompressionMode", 5, "item 0"},
    {"CheckBoxDoExtraRecordingPrepare", 6, "off"},
    {"CheckBoxHideVideoDuringRecording", 6, "off"},
    {"acCheckGroupBoxPreallocateVideoFiles", 6, "off"},
    {"acNumberEditPreAllocatedFileSize", 6, "100"},
    {"acLabeledComboBoxSynPreview", 6, "item 2"},
    {"ComboBoxResizeMainPreviewVideo", 7, "item 0"},
    {"ComboBoxAutoConnect", 7, "item 1"},
    {"ComboBoxShowAudioLevelMeters", 7, "item 0"},
    {"CheckBoxHideProjectTab", 8, "off"},
    {"CheckBoxHideRecordingTab", 8, "off"},
    {"CheckBoxShowVideoDeviceInfoString", 8, "on"},
    {"CheckBoxShowLiveIdentifierPanel", 8, "on"},
    {"CheckBoxShowTopLevelEditBox", 8, "on"},
    {"CheckBoxShowVideoEffectsPlaybackPanel", 8, "on"},
    {"CheckBoxHideDefaultOperatorButtons", 8, "on"},
    {"CheckBoxShowMenuTools", 8, "on"},
    {"CheckBoxShowMenuConfigurations", 8, "on"},
    {"CheckBox_RefreshDevicesOnOptionsShow", 8, "on"},
    {"CheckBoxCopyMoveExtraFilesOnDragDrop", 8, "on"},
    {"ComboBoxMediaFileImageResizing", 9, "item 3"},
    {"CheckBoxAutoChangeToCapturedSubDir", 9, "on"},
    {"ComboBoxFileSelectedFromRecordingTab", 9, "item 2"},
    {"ComboBoxDoubleClickMediaFile", 9, "item 1"},
    {"ComboBoxAferRecordingDo", 9, "item 1"},
    {"ComboBoxAferSnapshotDo", 9, "item 1"},
    {"JamPathEdit_ViewImage", 10, ""},
    {"JamPathEdit_PlayVideo", 10, ""},
    {"acNumberEdit_ThumbnailWidthMin", 11, "30"},
    {"acNumberEdit_ThumbnailWidthMax", 11, "400"},
    {"acNumberEdit_ThumbnailWidthCurrent", 11, "190"},
    {"ComboBox_ThumbnailAutosizing", 11, "item 0"},
    {"CheckBoxSelectVideoNoThumbnailPlayImmediately", 11, "off"},
    {"CheckBoxMouseOverThumbnailShowPath", 11, "on"},
    {"acCheckGroupBox_StillCaptureSound", 12, "on"},
    {"JamPathEdit_SoundFile", 12, "Camera.wav"},
    {"acCheckGroupBox_VideoCaptureSound", 12, "on"},
    {"JamPathEdit_SoundFileVideo", 12, "VidCap.wav"},
    {"ComboBoxShowTab_SecondaryVideo", 13, "item 1"},
    {"CheckBoxAllowSecondaryOnPrimary", 13, "off"},
    {"CheckBoxHideMouseCursor", 13, "off"},
    {"CheckBoxHideSubjectVideoDuringRecording", 13, "off"},
    {"CheckBoxFirstTrayMinimize", 13, "on"},
    {"ColorPickComboSubjectBackground", 14, "colour 16777215"},
    {"ComboBoxSubjectOverlayWinBackImageMode", 14, "item 1"},
    {"SubjectOverlayWinBackImageFile", 14, "applecity.jpg"},
    {"ComboBoxTextOverlayTop", 14, "\\nLET'S GO!"},
    {"ComboBoxTextOverlayBottom", 14, "CHOOSE YOUR ACTION:"},
    {"ButtonTextOverlayTopFont", 14, "Tahoma bold -37 colour -16777189"},
    {"ButtonTextOverlayBottomFont", 14, "Tahoma bold -24 colour -16777211"},
    {"ButtonTextOverlayGiantTimerFont", 14, "Tahoma bold -200 colour 128"},
    {"CheckBox_Option_ShowRecordingControls", 15, "on"},
    {"CheckBoxShowTextOverlays", 15, "on"},
    {"ComboBoxResizeSecondaryVideo", 15, "item 1"},
    {"CheckBoxShowGiantTimer", 15, "on"},
    {"CheckBoxSubjectMonitorTransparentDual", 15, "off"},
    {"ComboBoxSubjectOverlayWinSizeMode", 15, "item 0"},
    {"acNumberEditSubjectVideoForceWidth", 15, "320"},
    {"acNumberEditSubjectVideoForceHeight", 15, "240"},
    {"ComboBoxSubjectOverlayWinPosMode", 15, "item 0"},
    {"acNumberEditSubjectVideoForceX", 15, "10"},
    {"acNumberEditSubjectVideoForceY", 15, "10"},
    {"ComboBoxSubjectOverlayFormMode", 15, "item 0"},
    {"acNumberEditSubjectFormForceWidth", 15, "1024"},
    {"acNumberEditSubjectFormForceHeight", 15, "768"},
    {"JamPathEdit_MediaDirectory", 16, ""},
    {"JamPathEdit_NewRecordingsDir", 16, ""},
    {"JamPathEdit_TempDir", 17, ""},
    {"JamPathEditTrashFolder", 17, "%TOPDIR%/Trash"},
    {"CheckBoxUseSystemRecycleBinForDeleting", 17, "off"},
    {"ComboBoxRecordingFilenameTemplate_Video", 18, "%Y/%m %B/%d/%IDENTIFIER_%%l %M %S %p"},
    {"ComboBoxRecordingFilenameTemplate_Still", 18, "%Y/%m %B/%d/%IDENTIFIER_%%l %M %S %p"},
    {"ComboBoxRecordingFilenameTemplate_VideoSnapshot", 18, "%IDENTIFIER%_img%num%"},
    {"acNumberEditCurrentRecNum", 18, "1"},
    {"ComboBoxBurstType", 19, "item 0"},
    {"NumberEditDeviceBurstIntervalFrames", 19, "15"},
    {"NumberEditTimeBurstIntervalMs", 19, "1000"},
    {"CheckBoxDoneDelayFirstBurstScreenshot", 19, "off"},
    {"NumberEditBurstImageCount", 19, "3"},
    {"RichEditLog", 20, "0 lines"},
    {"EditLastThumbnailDir", 21, ""},
    {"acNumberEditMaxFileSize", 22, "500"},
    {"acNumberEditWarningFileSize", 22, "400"},
    {"acNumberEditMinDiskFreeSpace", 22, "1000"},
    {"acNumberEditTimedRecordingDuration", 23, "7"},
    {"acNumberEditTimedRecordingPreWarningTime", 23, "0"},
    {"acNumberEditTimedRecordingPostBuffer", 23, "1000"},
    {"ComboBoxCountdownTimerDisplay", 23, "item 1"},
    {"acNumberEditShowTimerWhenRemaining", 23, "3"},
    {"CheckBoxBeepOnRealRecord", 23, "off"},
    {"ComboBoxShowTimerSecondaryPosition", 23, "item 1"},
    {"acNumberEditNiceCountdown", 23, "10"},
    {"acEditMarkerFrameBiasMs", 23, "0"},
    {"acEditMarkerEndFrameBiasMs", 23, "200"},
    {"MemoButtonConfig", 24, "12 lines"},
    {"acNumberEditCustomButtonWidth", 24, "170"},
    {"acNumberEditCustomButtonHeight", 24, "90"},
    {"acNumberEditCustomButtonMargin", 24, "12"},
    {"ButtonButtonFont", 24, "Tahoma bold -15 colour 0"},
    {"MemoButtonConfigOperator", 25, "0 lines"},
    {"acNumberEditCustomButtonWidthOperator", 25, "125"},
    {"acNumberEditCustomButtonHeightOperator", 25, "22"},
    {"acNumberEditCustomButtonMarginOperator", 25, "4"},
    {"ButtonButtonFontOperator", 25, "Tahoma regular -11 colour 255"},
    {"CheckBoxShowCustomOperatorButtons", 25, "off"},
    {"CheckBoxShowOperatorCameraControls", 26, "off"},
    {"CheckBoxStartWithWindows", 27, "off"},
    {"CheckBoxStartMinimized", 27, "off"},
    {"CheckBoxMinimizeToTray", 27, "off"},
    {"CheckBoxCloseToTray", 27, "off"},
    {"HotKey_ImageSnapshot", 28, "none"},
    {"HotKey_TogleVideoRecording", 28, "none"},
    {"HotKey_ToggleFormVisibility", 28, "none"},
    {"HotKey_ImageBurst", 28, "none"},
    {"HotKey_PlayLastFile", 28, "none"},
    {"CheckBoxShowFormOnGlobalHotkey_ImageCap", 28, "on"},
    {"CheckBoxShowFormOnGlobalHotkey_VideoCap", 28, "on"},
};

} // namespace

// A control added to the dialog needs a row in the table above, and a control moved to another
// page needs its page number changed there, or this test fails.
TEST(OptionPages, EveryControlShowsItsFirstRunDefault)
{
    // The pages are held by pointer because a QWidget can be neither copied nor moved when the
    // vector grows. Each page owns the controls built on it and deletes them with itself.
    std::vector<std::unique_ptr<QWidget>> pages;
    // Page numbers start at 1 while the vector starts at 0, so page n is kept at n - 1. Pages
    // without a row in the table are built as well.
    for (int n = 1; n <= int(OptionPages().size()); ++n) {
        pages.push_back(std::make_unique<QWidget>());
        BuildOptionPage(pages.back().get(), n);
    }
    // Collects the names that were found, for the reverse check after the loop. Being a set, it
    // does not notice a name that is listed twice.
    std::set<QString> seen;
    for (const auto& e : kDefaults) {
        SCOPED_TRACE(e.name);
        // Searches just the page the row names: a row for page 3 looks in pages[2], so a control
        // that sits on another page counts as missing. A page number outside the built range makes
        // at() throw instead of reading past the end.
        auto* w = pages.at(e.page - 1)->findChild<QWidget*>(e.name);
        // A missing control ends the whole test, so later rows and the reverse check do not run. A
        // wrong value below is only recorded, and one run can therefore report many of them.
        ASSERT_NE(w, nullptr) << "not on page " << e.page;
        EXPECT_EQ(ShownValue(w).toStdString(), e.value);
        seen.insert(e.name);
    }
    // Nothing in the dialog that the list above does not know about.
    for (const auto& c : OptionControls())
        EXPECT_TRUE(seen.count(c.name)) << c.name.toStdString();
    // A page without controls would slip past both checks above, so the number of pages is pinned
    // here as well.
    EXPECT_EQ(OptionPages().size(), 28u);
}

// The first test fixes which index is selected; this one fixes which text stands at that index.
// Both are needed, because reordering a list keeps "item 1" true while changing what it means.
TEST(OptionPages, ListsHoldTheItemsCodeIndexes)
{
    // The texts can be matched with the first table: ComboBoxAutoConnect defaults to item 1, the
    // second of its 3 entries, and ComboBoxMediaFileImageResizing to item 3, the last of its 4.
    // ComboBox_VideoDevice has a single placeholder until devices are listed.
    const struct {
        const char* name;
        int count;
        const char* defaultItem;
    } lists[] = {
        {"ComboBoxAutoConnect", 3, "Keep connected at all times"},
        {"ComboBoxResizeSecondaryVideo", 5, "No Resizing - Show same size as capture resolution"},
        {"ComboBoxMediaFileImageResizing", 4, "Shrink - Reduce size to fit but don't enlarge (default)"},
        {"ComboBoxFileSelectedFromRecordingTab", 4, "Switch to Media File Viewer tab"},
        {"ComboBoxDeInterlate", 8, "No de-interlacing (default, suitable for webcams)"},
        {"ComboBox_VideoPropertySheet", 9, "Click here to choose property sheet to view.."},
        {"ComboBoxBurstType", 2, "Approximate-time bursting (set burst interval in approximate ms)"},
        {"ComboBoxSubjectOverlayWinSizeMode", 6, "Set subject video window size to Recording Size"},
        {"ComboBox_VideoDevice", 1, "None found"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        // The page number comes from the dialog's own table, so the rows here need none. The null
        // check must come first, since the page is read through this pointer.
        const auto* spec = FindOptionControl(l.name);
        ASSERT_NE(spec, nullptr);
        // A fresh page for every row, so no selection can carry over. It takes its controls with
        // it at the end of the pass.
        QWidget page;
        BuildOptionPage(&page, spec->page);
        // Asking for a QComboBox also checks the type: a control of this name but of another class
        // gives null.
        auto* combo = page.findChild<QComboBox*>(l.name);
        ASSERT_NE(combo, nullptr);
        // An entry added after the default leaves the current text as it was, so only the count
        // reveals it.
        EXPECT_EQ(combo->count(), l.count);
        EXPECT_EQ(combo->currentText().toStdString(), l.defaultItem);
    }
}

TEST(OptionPages, DefaultSubjectButtonsKeepCommentLinesAndEscapes)
{
    const QStringList lines = DefaultSubjectButtonLines();
    // The size is asserted before lines[7] is read, as a shorter list would make that index
    // invalid. The same 12 appears as "12 lines" for MemoButtonConfig in the defaults table.
    ASSERT_EQ(lines.size(), 12);
    // Counts lines that begin with the two slashes; slashes further along a line do not count.
    // With 3 of the 12 being comments, 9 other lines remain.
    int comments = 0;
    for (const auto& l : lines)
        comments += l.startsWith("//") ? 1 : 0;
    EXPECT_EQ(comments, 3);
    // A backslash and the letter n, and the quoted action value, stay as typed.
    EXPECT_TRUE(lines[7].contains("Thank you!\\nPlease"));
    EXPECT_TRUE(lines[7].contains("action=\"ForgetLastVideoRecording\""));
}

// The field stays on the page so that its value, 1000 in the defaults table, still has a control
// to live in.
TEST(OptionPages, HiddenDiskSpaceFieldIsKeptButNotShown)
{
    QWidget page;
    BuildOptionPage(&page, 22);
    // A child widget is visible only when its parents are shown. Without this call the hidden
    // field would pass for the wrong reason and the check of its neighbour would fail.
    page.show();
    auto* hidden = page.findChild<QWidget*>("acNumberEditMinDiskFreeSpace");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible());
    // The counterpart to the check above: it proves that the page is really on show and that the
    // other field is hidden by its own setting.
    EXPECT_TRUE(page.findChild<QWidget*>("acNumberEditMaxFileSize")->isVisible());
}
