/*
 * Describes the options dialog as data: its pages, its navigation tree and its controls with their
 * captions, choices and defaults. Small builders fill one OptionControlSpec each, wrappers such as
 * In and NotStored adjust a finished one, and BuildControls lists the results page by page. The
 * tables refer to each other by page number and by title text, so an edit in one can require an
 * edit in another. Each table is built on first use and then stays unchanged, and
 * FindOptionControl looks controls up by name.
 */
#include "forms/options/OptionControlTable.h"

namespace {

using K = OptionKind;

// The base of the other builders: it sets the four fields that each control has and leaves the
// rest at the struct's own defaults. Kinds without a builder of their own, such as Button, Slider,
// Colour and HotKey, call it directly and fill in what they need.
OptionControlSpec Make(const char* name, K kind, int page, const QString& caption)
{
    OptionControlSpec s;
    s.name = QString::fromLatin1(name);
    s.kind = kind;
    s.page = page;
    s.caption = caption;
    return s;
}

// The state is kept as a number in defaultValue, 1 for on and 0 for off, the same field that holds
// a list's index or a number's value.
OptionControlSpec Check(const char* name, int page, const QString& caption, bool on)
{
    auto s = Make(name, K::CheckBox, page, caption);
    s.defaultValue = on ? 1 : 0;
    return s;
}

// A check box that also heads a group. Other controls join it by passing its name, not its
// caption, to In().
OptionControlSpec CheckGroup(const char* name, int page, const QString& caption, bool on)
{
    auto s = Make(name, K::CheckGroup, page, caption);
    s.defaultValue = on ? 1 : 0;
    return s;
}

// index counts from 0 into items and alone decides the starting choice; the word "(default)" in an
// item's text has no effect here. Inserting or reordering items therefore means checking the index
// again.
OptionControlSpec List(const char* name, int page, const QString& caption, const QStringList& items,
                       int index)
{
    auto s = Make(name, K::List, page, caption);
    s.items = items;
    s.defaultValue = index;
    return s;
}

// A list filled from the capture devices; until then it holds its placeholder.
OptionControlSpec DeviceList(const char* name, int page, const QString& caption, const QString& placeholder,
                             bool stored)
{
    // The placeholder is the only item, so index 0 is valid before any device has been found.
    // stored is set explicitly for each device list, since some are marked to be kept and others
    // are not.
    auto s = List(name, page, caption, {placeholder}, 0);
    s.deviceList = true;
    s.stored = stored;
    return s;
}

// The default is a text and not an index, so it does not have to be one of the items, and
// reordering the suggestions cannot change it.
OptionControlSpec Template(const char* name, int page, const QString& caption, const QStringList& items,
                           const QString& text)
{
    auto s = Make(name, K::TemplateList, page, caption);
    s.items = items;
    s.defaultText = text;
    return s;
}

// Filled like a template list, with suggestions plus a free default text; only the kind tells the
// two apart.
OptionControlSpec History(const char* name, int page, const QString& caption, const QStringList& items,
                          const QString& text)
{
    auto s = Make(name, K::HistoryList, page, caption);
    s.items = items;
    s.defaultText = text;
    return s;
}

// Sets no range, so minimum and maximum keep the struct's defaults. Use Spin where limits matter.
OptionControlSpec Number(const char* name, int page, const QString& caption, int value)
{
    auto s = Make(name, K::Number, page, caption);
    s.defaultValue = value;
    return s;
}

// lo, hi and value are stored as given, without a check that value lies between the limits, so the
// caller has to see to that.
OptionControlSpec Spin(const char* name, int page, const QString& caption, int lo, int hi, int value)
{
    auto s = Make(name, K::SpinNumber, page, caption);
    s.minimum = lo;
    s.maximum = hi;
    s.defaultValue = value;
    return s;
}

OptionControlSpec Text(const char* name, int page, const QString& caption, const QString& text)
{
    auto s = Make(name, K::Text, page, caption);
    s.defaultText = text;
    return s;
}

OptionControlSpec Path(const char* name, int page, const QString& caption, const QString& path)
{
    auto s = Make(name, K::Path, page, caption);
    s.defaultText = path;
    return s;
}

// The face is the same for each font button; height, weight and colour vary. The height is passed
// on with its sign, and the callers here give negative values. color is one of the Windows colour
// numbers defined below, which may be negative as well.
OptionControlSpec Font(const char* name, int page, const QString& caption, int height, bool bold,
                       int32_t color)
{
    auto s = Make(name, K::FontButton, page, caption);
    s.font = {QStringLiteral("Tahoma"), height, bold, color};
    return s;
}

// Takes the spec by value and returns the changed copy, so wrappers can be nested around a builder
// in one expression. group is either the name of a CheckGroup control or the visible title of a
// plain box.
OptionControlSpec In(OptionControlSpec s, const QString& group)
{
    s.group = group;
    return s;
}

// hintLabel is stored as the name of a label, not as the hint's text.
OptionControlSpec WithHint(OptionControlSpec s, const QString& hintLabel)
{
    s.hintLabel = hintLabel;
    return s;
}

// Used for controls that trigger something or only display something, such as refresh buttons,
// property sheet choosers and the log view, where there is no setting to keep.
OptionControlSpec NotStored(OptionControlSpec s)
{
    s.stored = false;
    return s;
}

// Shared by two lists on page 9 that start at different entries, 2 for a file selected from the
// Live Camera tab and 1 for a double click. A change in the order shifts both defaults.
const QStringList kMediaFileActions = {"Do nothing", "Open file in external application",
                                       "Switch to Media File Viewer tab",
                                       "Switch to Media File Viewer tab and start video"};

// Offered for both video and still file names. These constants are built during static
// initialisation, so OptionControls() must not be called from another source file's static
// initialiser, where they might still be empty.
const QStringList kTemplateSuggestions = {"%IDENTIFIER_%%num%",
                                          "%num%_%IDENTIFIER%",
                                          "%IDENTIFIER_%%Y%m%d_%H%M%S",
                                          "%Y%m%d_%H%M%S%_IDENTIFIER%",
                                          "%IDENTIFIER_%%c",
                                          "%IDENTIFIER_%%num%",
                                          "ByDate/%Y%m%d/%IDENTIFIER_%%H%M%S",
                                          "ByDate/%Y/%m/%d/%IDENTIFIER_%%H%M%S",
                                          "%Y/%m %B/%d/%IDENTIFIER_%%l %M %S %p"};

// The same text as the last suggestion above. It is repeated as a constant because a template's
// default is given by text; change both if the default should remain among the suggestions.
const QString kDefaultRecordingTemplate = QStringLiteral("%Y/%m %B/%d/%IDENTIFIER_%%l %M %S %p");

// The doubled backslash leaves a backslash followed by the letter n in the string. The subject
// window turns that pair into a line break when it shows the text, so a user can type it in a
// one-line field.
const QStringList kOverlayTextItems = {"SMILE!", "Welcome to Tumblane!\\nDisable this text in options"};

// Windows colour numbers: plain colours are 0x00BBGGRR, system colours
// 0xFF0000nn with the colour's index.
constexpr int32_t kBlack = 0x000000;
// Red sits in the lowest byte, so 0x000080 is red 128 with no green or blue. Read as the usual
// RRGGBB it would wrongly look like navy.
constexpr int32_t kMaroon = 0x000080;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kWhite = 0xFFFFFF;
// Written as unsigned and then cast because the value does not fit a positive int32_t: 0xFF000005
// becomes -16777211. A negative number thus marks a system colour, and code that converts colours
// has to test for it before splitting the bytes.
constexpr int32_t kSystemWindow = int32_t(0xFF000005u);
constexpr int32_t kSystemGradientActiveCaption = int32_t(0xFF00001Bu);

// The page numbers count from 1 in the order of OptionPages(), so page 3 is its third entry,
// "Video Device Settings". Pages 1 and 2 get no controls here. Names serve as lookup keys and have
// to be unique, since FindOptionControl returns the first match; keep their spelling as it is, odd
// or not.
std::vector<OptionControlSpec> BuildControls()
{
    std::vector<OptionControlSpec> c;
    auto add = [&c](OptionControlSpec s) { c.push_back(std::move(s)); };

    // 3: video device
    add(DeviceList("ComboBox_VideoDevice", 3, "Video Input Device:", "None found", false));
    add(DeviceList("ComboBox_VideoFormat", 3, "Video Format (size, etc):", "Not available", false));
    // Marked as stored, unlike the device and format lists above it. On the audio page the input
    // line is likewise stored while device and format are not.
    add(DeviceList("ComboBox_VideoInput", 3, "Video Input ID#:", "Not Used", true));
    // The first item is a prompt and not a choice, so index 0 means that nothing has been picked.
    add(NotStored(
        List("ComboBox_VideoPropertySheet", 3, "Show Property Sheet:",
             {"Click here to choose property sheet to view..", "Custom video device driver settings",
              "Video quality modifications (n/a yet)", "Camera hardware triggers (n/a yet)",
              "Motorized camera hardware controls 1 (n/a yet)",
              "Motorized camera hardware controls 2 (n/a yet)", "Video For Windows (VFW) - Format Dialog",
              "Video For Windows (VFW) - Source Dialog", "Video For Windows (VFW) - Display Dialog"},
             0)));
    add(NotStored(Make("Button_RefreshSources1", K::Button, 3, "Refresh/Rediscover Devices Now")));
    // The spin box below joins this group by repeating the name exactly. A misspelt group would
    // still compile, as nothing here checks it.
    add(CheckGroup("CheckGroupBoxFrameRate", 3, " Overide default frame rate (usually 15-30) ", false));
    add(In(Spin("SpinEditFrameRate", 3, "Frame rate (frames per second):", 0, 999, 15),
           "CheckGroupBoxFrameRate"));
    // The entries marked as not available hold their places in the index order. Removing them
    // would move the last entry from 7 to 4 and change the meaning of a saved index.
    add(List("ComboBoxDeInterlate", 3, "De-interlacing Mode:",
             {"No de-interlacing (default, suitable for webcams)",
              "De-interlace stills, mark video as needing it on playback",
              "De-interlace while recording (HalfSize mode / half size)",
              "De-interlace while recording (FullSize mode - heavy cpu)",
              "De-interlace while recording (DScaler filter) - not avail.",
              "De-interlace while recording (AVISynth filter) - not avail.",
              "De-interlace while recording (FFDShow filter) - not avail.",
              "No de-interlacing (but use non-native recording format)"},
             0));

    // 4: audio device
    add(DeviceList("ComboBox_AudioDevice", 4, "Audio Input Device:", "None found", false));
    add(DeviceList("ComboBox_AudioInput", 4, "Audio Input Line:", "Not available", true));
    add(DeviceList("ComboBox_AudioFormat", 4, "Audio Recording Format:", "Not available", false));
    add(NotStored(
        List("ComboBox_AudioPropertySheet", 4, "Show Property Sheet:",
             {"Click here to choose property sheet to view..", "Custom audio device driver settings"}, 0)));
    // Index 1 makes mono the starting choice.
    add(List("ComboBox_AudioRecordMode", 4, "Record:",
             {"No audio (WARNING: capture may fail)", "Record mono audio", "Record full stereo audio"}, 1));
    {
        // Sliders have no builder of their own, so the range and the start value are set by hand.
        // The braces keep s local, which lets later blocks reuse the name.
        auto s = Make("TrackBarAudioRecordLevel", K::Slider, 4, "Recording level:");
        s.minimum = 0;
        s.maximum = 100;
        s.defaultValue = 90;
        add(s);
    }
    add(NotStored(Make("Button_RefreshSources2", K::Button, 4, "Refresh/Rediscover Devices Now")));
    add(Check("CheckBoxRenderAudioToSpeakers", 4,
              "Play audio through speakers while recording (can cause feedback)", false));

    // 5: compression
    add(DeviceList("ComboBox_VideoCompressor", 5, "Video Compression Engine:", "Not available", true));
    add(DeviceList("ComboBox_VideoSubtype", 5, "Video Device Subtype:", "Not available", true));
    add(DeviceList("ComboBox_AudioCompressor", 5, "Audio Compression Engine:", "Not available", true));
    add(List("ComboBoxCompressionType", 5, "Compression Type:", {"Audio + Video", "Video only", "Audio only"},
             0));
    add(NotStored(List("ComboBoxCompressionPropertySheets", 5, "Show Property Sheet:",
                       {"Click here to choose a property sheet to view..", "Video Compression Filter Options",
                        "Audio Compression Filter Options"},
                       0)));
    // The range begins at -1, one below the default of 0, so code that reads this value must be
    // ready for a negative number.
    add(WithHint(Spin("SpinEditCompressionQuality", 5, "Compression quality:", -1, 100, 0),
                 "LabelCompressionQualityInfo"));
    // A plain number with no limits of its own, unlike the quality field above. WithHint wraps the
    // finished spec and changes nothing but its hint label.
    add(WithHint(Number("acNumberEditCompressionDataRate", 5, "Rec. Data Rate (kb/s):", 0),
                 "LabelCompressionDateRateInfo"));
    add(List("ComboBoxCompressionMode", 5, "Compression Mode:",
             {"No Compression (huge size files, good audio sync on fast hds)",
              "Compress on the fly (only some compression engines work)",
              "Compress after recording (takes some time after recording)"},
             0));

    // 6: misc. capture options
    add(Check("CheckBoxDoExtraRecordingPrepare", 6, "Do extra preparation before capture starts", false));
    add(Check("CheckBoxHideVideoDuringRecording", 6,
              "Hide operator video completely during recording to save cpu usage", false));
    // Off by default, with a size of 100 MB waiting in the field that belongs to the group.
    add(CheckGroup("acCheckGroupBoxPreallocateVideoFiles", 6, " Preallocate Recording Files", false));
    add(In(Number("acNumberEditPreAllocatedFileSize", 6, "Size (mb) of pre-allocated recording files", 100),
           "acCheckGroupBoxPreallocateVideoFiles"));
    // Starts at index 2, "Enabled", and not at "Auto".
    add(List("acLabeledComboBoxSynPreview", 6,
             "Synchronize Preview? (more dropped frames but more accurate markers)",
             {"Auto", "Disabled", "Enabled"}, 2));

    // 7: interface options 1
    add(List("ComboBoxResizeMainPreviewVideo", 7, "Resizing video in main preview panel:",
             {"Resize - Use letterbox to preserve aspect ratio (default)",
              "No Resizing - Show same size as capture resolution", "Stretch - Don't preserve aspect ratio"},
             0));
    // Starts at index 1, which keeps the device connected at all times.
    add(List("ComboBoxAutoConnect", 7, "Automatic device connection and disconnection:",
             {"Automatically connect/disconnect when video is on-screen (default)",
              "Keep connected at all times", "Disable preview device connection completely"},
             1));
    add(List("ComboBoxShowAudioLevelMeters", 7, "Audio level meters beside the main video:",
             {"During video preview but not recording (recommended)", "Never show", "Show always"}, 0));

    // 8: interface options 2
    add(Check("CheckBoxHideProjectTab", 8, "Hide the Project tab completely", false));
    add(Check("CheckBoxHideRecordingTab", 8, "Hide the Recording tab completely", false));
    add(Check("CheckBoxShowVideoDeviceInfoString", 8, "Show device summary below main preview panel", true));
    add(Check("CheckBoxShowLiveIdentifierPanel", 8,
              "Show recording identifier label edit box below main preview panel", true));
    add(Check("CheckBoxShowTopLevelEditBox", 8,
              "Show current top-level folder edit box across top of main window", true));
    add(Check("CheckBoxShowVideoEffectsPlaybackPanel", 8,
              "Show video effects (de-interlacing) panel on video playback", true));
    add(Check("CheckBoxHideDefaultOperatorButtons", 8,
              "Show default button panel (you can also use custom buttons)", true));
    add(Check("CheckBoxShowMenuTools", 8, "Show \"Tools\" Menu", true));
    add(Check("CheckBoxShowMenuConfigurations", 8, "Show \"Configurations\" Menu", true));
    add(Check("CheckBox_RefreshDevicesOnOptionsShow", 8,
              "Automatically refresh devices when showing Options Dialog", true));
    add(Check("CheckBoxCopyMoveExtraFilesOnDragDrop", 8,
              "Copy/Move extra files (.txt notes) on external drag+drop", true));

    // 9: interface options 3
    add(List("ComboBoxMediaFileImageResizing", 9, "Resizing viewed media images and videos",
             {"Resize - Use letterbox to preserve aspect ratio",
              "No Resizing - Show same size as capture resolution", "Stretch - Don't preserve aspect ratio",
              "Shrink - Reduce size to fit but don't enlarge (default)"},
             3));
    add(Check("CheckBoxAutoChangeToCapturedSubDir", 9,
              "Auto change media browser to subdirectory of new snapshots/recordings", true));
    add(List("ComboBoxFileSelectedFromRecordingTab", 9,
             "When selecting a media file from the Live Camera tab:", kMediaFileActions, 2));
    add(List("ComboBoxDoubleClickMediaFile", 9, "When double-clicking a media file:", kMediaFileActions, 1));
    add(List(
        "ComboBoxAferRecordingDo", 9, "After a recording finishes:",
        {"Do nothing", "Switch to Media File Viewer tab", "Switch to Media File Viewer tab and start video"},
        1));
    // Has only the first two of the choices offered after a recording, since a snapshot has no
    // video to start. Index 1 means the same in both lists.
    add(List("ComboBoxAferSnapshotDo", 9,
             "After taking an image snapshot:", {"Do nothing", "Switch to Media File Viewer tab"}, 1));

    // 10: external applications
    add(Path("JamPathEdit_ViewImage", 10, "External Image Viewer Application:", ""));
    add(Path("JamPathEdit_PlayVideo", 10, "External Video Player Application:", ""));

    // 11: thumbnail panel
    add(Number("acNumberEdit_ThumbnailWidthMin", 11, "Minimum thumbnail width:", 30));
    // The three widths have to stay in order, minimum up to maximum with the manual size between
    // them: 30, 190 and 400. Nothing in the table enforces this, so check it when changing a
    // default.
    add(Number("acNumberEdit_ThumbnailWidthMax", 11, "Maximum thumbnail width:", 400));
    add(Number("acNumberEdit_ThumbnailWidthCurrent", 11, "Manually set thumbnail width:", 190));
    add(List("ComboBox_ThumbnailAutosizing", 11, "Thumbnail resizing:",
             {"Automatically resize to fit", "Automatically resize to fit two columns",
              "Use manual size but shrink when needed", "No automatic resizing"},
             0));
    add(Check("CheckBoxSelectVideoNoThumbnailPlayImmediately", 11,
              "When selecting video files with no thumbnail, start playing immediately.", false));
    add(Check("CheckBoxMouseOverThumbnailShowPath", 11,
              "Show full file path in statusbar when mouse is over thumbnail", true));

    // 12: sounds
    add(CheckGroup("acCheckGroupBox_StillCaptureSound", 12, "Still Image Capture Sound ", true));
    // A bare file name with no folder, so whatever plays the sound has to resolve it first.
    add(In(Path("JamPathEdit_SoundFile", 12, "Sound file:", "Camera.wav"),
           "acCheckGroupBox_StillCaptureSound"));
    // Both sound groups have a child captioned "Sound file:"; they are told apart by control name
    // and by group.
    add(CheckGroup("acCheckGroupBox_VideoCaptureSound", 12, "Video Capture Sound", true));
    add(In(Path("JamPathEdit_SoundFileVideo", 12, "Sound file:", "VidCap.wav"),
           "acCheckGroupBox_VideoCaptureSound"));

    // 13: the subject window on the operator's screen, and a tray flag
    add(List("ComboBoxShowTab_SecondaryVideo", 13, "Seconary Video Options Tab on Main Window:",
             {"Show always", "Show never", "Show when >1 monitor"}, 1));
    add(Check("CheckBoxAllowSecondaryOnPrimary", 13, "Allow subject window on top of Operator Form", false));
    add(Check("CheckBoxHideMouseCursor", 13,
              "Hide mouse cursor when secondary subject monitor is on main monitor", false));
    add(Check("CheckBoxHideSubjectVideoDuringRecording", 13,
              "Hide subject monitor video completely during recording to save cpu usage", false));
    {
        // Program state (the first tray balloon is still to come), not a choice.
        auto s = Check("CheckBoxFirstTrayMinimize", 13, "CheckBoxFirstTrayMinimize", true);
        // Hidden affects display only. The entry remains in the table and can still be found by
        // name, which is how a piece of program state can live among the options. Its caption
        // merely repeats the name.
        s.hidden = true;
        add(s);
    }

    // 14: subject window
    {
        // For a colour, defaultValue holds the colour number itself, here 0xFFFFFF or 16777215.
        auto s = Make("ColorPickComboSubjectBackground", K::Colour, 14, "Background colour:");
        s.defaultValue = kWhite;
        add(s);
    }
    // The order matches the mode numbers of TOverlayForm::ApplyBackground, 0 for none to 3 for
    // tiled, and from 1 on also TOverlayPicture::Position. Index 1 is therefore the stretched
    // picture. Add new modes at the end and extend all three together.
    add(List(
        "ComboBoxSubjectOverlayWinBackImageMode", 14, "Background Image Mode:",
        {"No background image", "Stretch to fill screen", "Stretch to fill screen - preserve aspect", "Tile"},
        1));
    // Also a bare file name. ApplyBackground expects a path that is already resolved, so that has
    // to happen before the call.
    add(Path("SubjectOverlayWinBackImageFile", 14, "Background image file:", "applecity.jpg"));
    // The default begins with a typed line break, which leaves the first line empty and puts the
    // words on the second. It is not one of the suggested items, which a history list allows.
    add(History("ComboBoxTextOverlayTop", 14,
                "Top Text to show in Overlay Window (see View menu):", kOverlayTextItems, "\\nLET'S GO!"));
    add(History("ComboBoxTextOverlayBottom", 14, "Bottom Text to show in Overlay Window (see View menu):",
                kOverlayTextItems, "CHOOSE YOUR ACTION:"));
    // The top and bottom texts take system colours, so their look can follow the desktop's theme,
    // while the timer below uses a fixed maroon.
    add(Font("ButtonTextOverlayTopFont", 14, "Top Font", -37, true, kSystemGradientActiveCaption));
    add(Font("ButtonTextOverlayBottomFont", 14, "Change Bottom Font", -24, true, kSystemWindow));
    add(Font("ButtonTextOverlayGiantTimerFont", 14, "Timer Font", -200, true, kMaroon));

    // 15: subject window, advanced
    add(Check("CheckBox_Option_ShowRecordingControls", 15, "Show recording control buttons (below video)",
              true));
    add(Check("CheckBoxShowTextOverlays", 15, "Show text overlays", true));
    // Starts at index 1, the capture's own size. The last entry, index 4, shows no video at all,
    // so code that switches on this value needs a case without a picture.
    add(List("ComboBoxResizeSecondaryVideo", 15, "Resizing video on secondary monitor:",
             {"Resize - Use letterbox to preserve aspect ratio (default)",
              "No Resizing - Show same size as capture resolution", "Stretch - Don't preserve aspect ratio",
              "Zoom - Preserve aspect ratio but zoom to fullscreen",
              "No Video Preview - Just show text overlay"},
             1));
    add(Check("CheckBoxShowGiantTimer", 15,
              "Show giant timer instead of preview video during record countdown", true));
    add(Check("CheckBoxSubjectMonitorTransparentDual", 15,
              "Use original transparent full-screen method (ignore options below)", false));
    // The last entry, index 5, is the one that refers to the forced width and height below, 320 x
    // 240 by default. The fields are listed whichever entry is chosen.
    add(List("ComboBoxSubjectOverlayWinSizeMode", 15, "Video Size:",
             {"Set subject video window size to Recording Size",
              "Set subject video window size to Quarter Recording Size",
              "Set subject video window size to Half Recording Size",
              "Set subject video window size to Double Recording Size",
              "Set subject video window size to Triple Recording Size",
              "Set subject video window to specific dimensions (set below)"},
             0));
    add(Number("acNumberEditSubjectVideoForceWidth", 15, "Forced Width:", 320));
    add(Number("acNumberEditSubjectVideoForceHeight", 15, "Forced Height:", 240));
    // Index 4, "Custom", is the entry that refers to the forced X and Y fields below.
    add(List("ComboBoxSubjectOverlayWinPosMode", 15, "Video Position:",
             {"Centered on Screen", "Top of Screen", "Right of Screen", "Top Right of Screen",
              "Custom (set below)"},
             0));
    add(Number("acNumberEditSubjectVideoForceX", 15, "Forced X Pos:", 10));
    add(Number("acNumberEditSubjectVideoForceY", 15, "Forced Y Pos:", 10));
    // The size fields that follow belong to the reduced form, index 1. Their captions are the same
    // as those of the forced video size above, so on this page only the names distinguish them:
    // SubjectVideoForce and SubjectFormForce.
    add(List("ComboBoxSubjectOverlayFormMode", 15, "Subject Form:",
             {"Display full screen on monitor (normal)", "Display as reduced sized form (for testing size)"},
             0));
    add(Number("acNumberEditSubjectFormForceWidth", 15, "Forced Width:", 1024));
    add(Number("acNumberEditSubjectFormForceHeight", 15, "Forced Height:", 768));

    // 16, 17: folders
    add(In(Path("JamPathEdit_MediaDirectory", 16, "Folder:", ""),
           " Top Directory for Browsing/Recording Media Files "));
    // The group here is a visible title and not the name of a control. Since the caption is just
    // "Folder:", the title is what tells the user which folder is meant.
    add(In(Path("JamPathEdit_NewRecordingsDir", 16, "Folder:", ""), " Directory for New Recordings "));
    add(In(Path("JamPathEdit_TempDir", 17, "Folder:", ""), " Temporary Files Directory "));
    // Shares its box with the trash folder below because both pass the same group text. The match
    // includes the leading and trailing spaces, so edit the two together.
    add(In(Check("CheckBoxUseSystemRecycleBinForDeleting", 17,
                 "Use the system recycle bin instead of the folder below.", false),
           " Trash/Recycle Bin Folder "));
    add(In(Path("JamPathEditTrashFolder", 17, "Folder:", "%TOPDIR%/Trash"), " Trash/Recycle Bin Folder "));

    // 18: recording file names
    {
        // A copy, so the empty entry appended next is offered for videos only and the shared
        // suggestions for still images are left alone.
        auto video = kTemplateSuggestions;
        video << QString();
        add(Template("ComboBoxRecordingFilenameTemplate_Video", 18, "Video Files:", video,
                     kDefaultRecordingTemplate));
    }
    add(Template("ComboBoxRecordingFilenameTemplate_Still", 18, "Still Image Files:", kTemplateSuggestions,
                 kDefaultRecordingTemplate));
    // Has its own suggestions, and its default is the last of them. They are close to the shared
    // list but not equal to it, so a change there does not carry over.
    add(Template("ComboBoxRecordingFilenameTemplate_VideoSnapshot", 18, "Video Still Snapshots:",
                 {"%IDENTIFIER_%%num%", "%num%_%IDENTIFIER%", "%IDENTIFIER_%%Y%m%d_%H%M%S",
                  "%Y%m%d_%H%M%S%_IDENTIFIER%", "%IDENTIFIER_% %c", "%IDENTIFIER_% %num%",
                  "%IDENTIFIER%_videosnap_%num%", "%IDENTIFIER%_img%num%"},
                 "%IDENTIFIER%_img%num%"));
    // A running counter kept among the options, not a preference; its caption says that it goes up
    // with each capture. 1 is only the value for a first run.
    add(Number("acNumberEditCurrentRecNum", 18,
               "Current %num% counter value (increments with each capture):", 1));

    // 19: bursts
    add(List("ComboBoxBurstType", 19, "Burst mode:",
             {"Approximate-time bursting (set burst interval in approximate ms)",
              "Device bursting (set burst interval in terms of frames)"},
             0));
    // The two intervals use different units, frames here and milliseconds below, one for each
    // burst mode. The default mode, index 0, goes with the 1000 ms field.
    add(Number("NumberEditDeviceBurstIntervalFrames", 19, "Burst interval (in frames):", 15));
    add(Number("NumberEditTimeBurstIntervalMs", 19, "Burst interval (in milliseconds):", 1000));
    add(Check("CheckBoxDoneDelayFirstBurstScreenshot", 19, "Don't delay first cap", false));
    add(Number("NumberEditBurstImageCount", 19, "Number of images:", 3));

    // 20, 21: log and internal
    add(NotStored(Make("RichEditLog", K::LogView, 20, QString())));
    // Sits on page 21, which OptionTreeNodes() leaves out, so the user cannot reach it through the
    // tree.
    add(Text("EditLastThumbnailDir", 21, "Last thumbnail directory", ""));

    // 22: capture limits
    add(Number("acNumberEditMaxFileSize", 22, "Max file size (mb) beore interrupting capture:", 500));
    // Has to stay below the maximum above it for the beeps to come before the interruption: 400
    // against 500 MB by default.
    add(Number("acNumberEditWarningFileSize", 22, "Max file size (mb) beore warning beeps:", 400));
    {
        // Built in a local variable because no wrapper sets hidden. The limit still has its
        // default of 1000 MB.
        auto s =
            Number("acNumberEditMinDiskFreeSpace", 22, "Alert if free disk space (mb) falls below:", 1000);
        s.hidden = true;
        add(s);
    }

    // 23: timed recordings
    add(Number("acNumberEditTimedRecordingDuration", 23, "Length of timed recording (s):", 7));
    add(Number("acNumberEditTimedRecordingPreWarningTime", 23,
               "Pre-recording preparatory warning time (s):", 0));
    // Given in milliseconds, while the duration and the warning time above are in seconds. With
    // the defaults, 7 s and 1000 ms add up to 8 s, so convert before combining them.
    add(Number("acNumberEditTimedRecordingPostBuffer", 23, "Post-recording extra buffer (ms):", 1000));
    // The third entry counts in tenths, so 2.5 seconds left would read 25 there. Index 1 shows
    // seconds.
    add(List(
        "ComboBoxCountdownTimerDisplay", 23, "Countdown timer display:",
        {"Frames remaining", "Seconds remaining", "Seconds remaining*10", "Seconds remaining w/ decimals"},
        1));
    add(Number("acNumberEditShowTimerWhenRemaining", 23,
               "Show countdown timer when remaining recording (s):", 3));
    add(Check("CheckBoxBeepOnRealRecord", 23, "Beep on start and end of real recording", false));
    add(List("ComboBoxShowTimerSecondaryPosition", 23, "Secondary monitor display:",
             {"Don't show timer", "Show timer on top", "Show timer on bottom"}, 1));
    // 0 is a special value that asks for an automatic start, so it must not be treated as a
    // countdown of no length.
    add(Number("acNumberEditNiceCountdown", 23, "Preparation countdown starts at (use 0 for auto):", 10));
    // The two marker offsets are text controls, so their defaults are the strings "0" and "200" in
    // defaultText. Code that reads them has to parse a number, which may be negative, and cope
    // with text that is not one.
    add(Text("acEditMarkerFrameBiasMs", 23, "Modify start marker this many ms (positive for earlier):", "0"));
    add(Text("acEditMarkerEndFrameBiasMs", 23,
             "Modify end marker this many ms (positive to lengthen):", "200"));

    // 24: subject buttons
    {
        // A Lines control keeps its default in defaultLines, one button definition per entry. The
        // operator's counterpart on page 25 sets none.
        auto s = Make("MemoButtonConfig", K::Lines, 24, "Subject button definitions (one button a line):");
        s.defaultLines = DefaultSubjectButtonLines();
        add(s);
    }
    // Page 25 uses the same group title for the operator's buttons, so the title alone does not
    // identify a box; the page is needed as well.
    add(In(Number("acNumberEditCustomButtonWidth", 24, "Width", 170), " Button size "));
    add(In(Number("acNumberEditCustomButtonHeight", 24, "Height", 90), " Button size "));
    add(In(Number("acNumberEditCustomButtonMargin", 24, "Margin", 12), " Button size "));
    add(In(Font("ButtonButtonFont", 24, "Button Font", -15, true, kBlack), " Button size "));

    // 25: operator buttons
    add(Make("MemoButtonConfigOperator", K::Lines, 25, "Operator button definitions (one button a line):"));
    // Much smaller than the subject's buttons, 125 x 22 against 170 x 90. The two sets are
    // separate controls whose names differ by the ending Operator.
    add(In(Number("acNumberEditCustomButtonWidthOperator", 25, "Width", 125), " Button size "));
    add(In(Number("acNumberEditCustomButtonHeightOperator", 25, "Height", 22), " Button size "));
    add(In(Number("acNumberEditCustomButtonMarginOperator", 25, "Margin", 4), " Button size "));
    add(In(Font("ButtonButtonFontOperator", 25, "Button Font", -11, false, kRed), " Button size "));
    add(Check("CheckBoxShowCustomOperatorButtons", 25,
              "Show custom operator button panel on recording screen", false));

    // 26: camera controls
    add(Check("CheckBoxShowOperatorCameraControls", 26, "Show camera controls on operator panel?", false));

    // 27: general options
    add(Check("CheckBoxStartWithWindows", 27, "Start with windows", false));
    add(Check("CheckBoxStartMinimized", 27, "Start minimized (to tray)", false));
    add(Check("CheckBoxMinimizeToTray", 27, "Minimize to tray", false));
    add(Check("CheckBoxCloseToTray", 27, "Close to tray", false));

    // 28: global hotkeys
    add(Make("HotKey_ImageSnapshot", K::HotKey, 28, "Take an Image Snapshot:"));
    // Hotkeys get no default here; they keep whatever the struct holds for an unset value.
    add(Make("HotKey_TogleVideoRecording", K::HotKey, 28, "Toggle Video Recording:"));
    add(Make("HotKey_ToggleFormVisibility", K::HotKey, 28, "Toggle Form Visibility:"));
    add(Make("HotKey_ImageBurst", K::HotKey, 28, "Take an Image Burst:"));
    add(Make("HotKey_PlayLastFile", K::HotKey, 28, "View Last Video/Snapshot:"));
    add(Check("CheckBoxShowFormOnGlobalHotkey_ImageCap", 28, "Make form visible during image capture", true));
    add(Check("CheckBoxShowFormOnGlobalHotkey_VideoCap", 28, "Make form visible during video capture", true));
    return c;
}

} // namespace

// Gives the starting text of the subject button editor, one definition per list entry. Fields are
// separated by | and mostly have the form key=value, and a key such as action may occur more than
// once in an entry. A new list is built on each call, so the caller may change its copy.
QStringList DefaultSubjectButtonLines()
{
    // Neighbouring literals join into one string, and only a comma ends an entry; a missing comma
    // would silently merge two buttons. The // at the start of three entries is part of the text.
    // The first two buttons share F2 under opposite last-video conditions, so edit them as a pair.
    // The arrows form a cross: Up and Down share x 51, Left and Right share y 56, with y growing
    // downwards, which is why Up has a deltay of -1.
    return {
        "label=Start New Recording | hotkey=F2 | action=Recording.Start | option.disableiflastvideo | "
        "option.timed "
        "| option.hidedisabled | option.showhotkey |image=record.bmp",
        "label=Erase and Re-record | hotkey=F2 | action=RecycleLastVideoRecording | action=Recording.Start | "
        "option.disableifnolastvideo | option.timed | option.hidedisabled | option.showhotkey "
        "|image=record.bmp",
        "//label=Stop Recording | hotkey=F2 | action=Recording.Stop | option.disabled | option.hidedisabled "
        "| "
        "option.showhotkey  | image=stop.bmp",
        "label=Preview Last Video | hotkey=F3 | action=Recording.PreviewLast | option.hidedisabled | "
        "option.showhotkey | image=play.bmp",
        "label=Cancel and Leave | hotkey=F4 | action=Recording.Save | action=ForgetLastVideoRecording | "
        "option.disableifnolastvideo | option.disableifrecording | option.hidedisabled | option.showhotkey "
        "|image=exit16.bmp",
        "//label=Take Snapshot | hotkey=F5 | action=Recording.Snapshot | action=ForgetLastVideoRecording | "
        "option.showhotkey | option.capturedelay=2000 | option.hidedisabled | image=bigtestbutton.png | x = "
        "60 | "
        "y = 200 | buttontype=shape",
        "//label=Take Snapshot Burst | hotkey=F6 | action=Recording.Snapshot | "
        "action=ForgetLastVideoRecording | "
        "option.burst | option.capturedelay=1000 | option.burstcount=3 | option.showhotkey | "
        "option.hidedisabled | "
        "image=camera.bmp",
        "label=Print my Flipbook| hotkey=F6 | TempMessage= Thank you!\\nPlease pick up your book outside.| "
        "action=MoveLastVideoRecording | moveto=Printed | runtool=Quillmorrow.tool | toolindex=1 | "
        "action=\"ForgetLastVideoRecording\" | option.disableifnolastvideo | option.disableifrecording | "
        "option.hidedisabled | option.showhotkey | image=print.bmp |  option.askquantity",
        "label=Up | action=CameraControl.Move | option.deltax=0 | option.deltay=-1 | image=arrow_up.png | x "
        "= 51 | "
        "y = 1 | width=100 | height=100 | buttontype=shape | option.disableifrecording | option.hidedisabled",
        "label=Down | action=CameraControl.Move | option.deltax=0 | option.deltay=1 | image=arrow_down.png | "
        "x =51 "
        "| y = 106 | width=100 | height=100 | buttontype=shape | option.disableifrecording | "
        "option.hidedisabled",
        "label=Left | action=CameraControl.Move | option.deltax=-1 | option.deltay=0 | image=arrow_left.png "
        "| x = 1 "
        "| y = 56 | width=80 | height=100 | buttontype=shape | option.disableifrecording | "
        "option.hidedisabled",
        "label=Right | action=CameraControl.Move | option.deltax=1 | option.deltay=0 | image=arrow_right.png "
        "| x = "
        "126 | y = 56 | width=80 | height=100 | buttontype=shape | option.disableifrecording | "
        "option.hidedisabled",
    };
}

// An entry's position, counted from 1, is the page number used in BuildControls. Inserting or
// removing a page in the middle would therefore move each later control to the wrong page; a new
// one belongs at the end. Each entry pairs an internal name with the title shown to the user.
const std::vector<OptionPageSpec>& OptionPages()
{
    static const std::vector<OptionPageSpec> pages = {
        {"TabSheetGeneralInfo", "General Info"},
        {"TabSheetDefaultMissingNodePage", "Blank Parent Page"},
        {"TabSheetVideoAudio", "Video Device Settings"},
        {"TabSheetAudioDevice", "Audio Device Settings"},
        {"TabSheetCompression", "Audio/Video Compression"},
        {"TabSheetVideoGrabberOptions", "Misc. Capture Options"},
        {"TabSheetInterfaceOptions", "Interface Options 1"},
        {"TabSheetInterfaceOptions2", "Interface Options 2"},
        {"TabSheetInterfaceOptions3", "Interface Options 3"},
        {"TabSheetExternalApplications", "External Applications"},
        {"TabSheetThumbnailPanel", "Thumbnail Panel Options"},
        {"TabSheetSoundsAndFlourishes", "Sounds and Flourishes"},
        {"Internal_TabSheetSubjectWindow0", "Subject Window - Basic"},
        {"TabSheetSecondary2", "Subject Window"},
        {"TabSheetRecordWindow", "Subject Window - Adv."},
        {"TabSheetMediaFiles", "Folder Locations 1"},
        {"TabSheetFolderLocations2", "Folder Locations 2"},
        {"TabSheetRecordingFileOptions", "Recording File Name"},
        {"TabSheetBurstOptions", "Still Image Bursts"},
        {"TabSheetLog", "Operation Log"},
        {"TabSheetInternal", "TabSheet Internal"},
        {"TabSheetCaptureLimits", "Video Capture Limits"},
        {"TabSheetTimedRecordings", "Timed Recordings"},
        {"TabSheetSeconaryButtons", "Subject Buttons"},
        {"TabSheetOperatorButtons", "Operator Buttons"},
        {"TabSheetCameraControls", "Camera Controls"},
        {"TabSheetGeneralOptions", "General Options"},
        {"TabSheetGlobalHotkeys", "Global Hotkeys"},
    };
    return pages;
}

// Each node gives its title and its parent's title, which is empty at the top level. Parents come
// before their children, so a tree can be built in one pass. A node leads to the page with the
// same title, so the texts must match exactly. Five nodes, such as "Hardware", are headings
// without a page: 26 pages and 5 headings make 31 nodes.
const std::vector<OptionTreeNodeSpec>& OptionTreeNodes()
{
    // The subject-window pages, timed recordings and the two button pages get
    // nodes too, so that every setting can be reached from the tree; only the
    // blank page and the page of values kept between runs have none.
    static const std::vector<OptionTreeNodeSpec> nodes = {
        {"General Info", ""},
        {"Hardware", ""},
        {"Video Device Settings", "Hardware"},
        {"Audio Device Settings", "Hardware"},
        {"Audio/Video Compression", "Hardware"},
        {"Camera Controls", "Hardware"},
        {"Misc. Capture Options", "Hardware"},
        {"User Interface", ""},
        {"General Options", "User Interface"},
        {"Interface Options 1", "User Interface"},
        {"Interface Options 2", "User Interface"},
        {"Interface Options 3", "User Interface"},
        {"Thumbnail Panel Options", "User Interface"},
        {"Sounds and Flourishes", "User Interface"},
        {"Global Hotkeys", "User Interface"},
        {"Operator Buttons", "User Interface"},
        {"Subject Window Options", ""},
        {"Subject Window - Basic", "Subject Window Options"},
        {"Subject Window", "Subject Window Options"},
        {"Subject Window - Adv.", "Subject Window Options"},
        {"Subject Buttons", "Subject Window Options"},
        {"Recordings Options", ""},
        {"Still Image Bursts", "Recordings Options"},
        {"Video Capture Limits", "Recordings Options"},
        {"Timed Recordings", "Recordings Options"},
        {"Files, Folders, Naming", ""},
        {"Folder Locations 1", "Files, Folders, Naming"},
        {"Folder Locations 2", "Files, Folders, Naming"},
        {"Recording File Name", "Files, Folders, Naming"},
        {"External Applications", "Files, Folders, Naming"},
        {"Operation Log", ""},
    };
    return nodes;
}

const std::vector<OptionControlSpec>& OptionControls()
{
    // Built on the first call and never changed afterwards, so references and pointers into the
    // vector stay valid until the program ends. C++ guarantees that the initialisation runs once
    // even when threads arrive together.
    static const std::vector<OptionControlSpec> controls = BuildControls();
    return controls;
}

// Compares names exactly, including case, and goes through the table from the start, which is fine
// for occasional lookups. The result points into the shared table, so the caller must not delete
// it.
const OptionControlSpec* FindOptionControl(const QString& name)
{
    for (const auto& c : OptionControls())
        if (c.name == name)
            return &c;
    // An unknown name is an ordinary result and not an error, so callers have to test for null
    // before using the pointer.
    return nullptr;
}
