/*
 * Checks how window settings travel between widgets, an in-memory TrsStorage and the text of a
 * settings file. A TrsPropSaver gets a form, a section name and a list of entries; SaveValues
 * reads the named widgets into the storage, LoadValues puts stored values back, and TrsIniData
 * converts between storage and text. SetStorage comes before either call, and a saver can be
 * pointed at another storage to prove the trip through the file. The Window fixture supplies the
 * widgets, and tests compare encoded text or widget state. Other tests cover the entry lists, form
 * placement, key codes and a splitter on its own.
 */
#include "app/optionstree/ZqPageControl.h"
#include "app/settings/TrsIniData.h"
#include "app/settings/TrsPropSaver.h"
#include "app/settings/TrsPropertyAdapters.h"
#include "app/settings/TrsSaverLists.h"
#include "app/settings/ZqColorPickCombo.h"
#include "app/settings/ZqFontButton.h"
#include "app/settings/ZqPathEdit.h"
#include "app/settings/ZqVclColor.h"
#include "app/settings/ZqWindowsShortCut.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using orvanta::test::TempDir;

namespace {

// Section name without brackets; the tests that write file text by hand add them.
constexpr char kSection[] = "TestForm.rsPropSaver";

// A window holding one widget of every adapter kind, named like the settings.
struct Window {
    // Must stay the first member: the initialisers below call Add, which puts each widget into
    // this form. The form then owns them, and the raw pointers are valid as long as it lives.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QCheckBox* check = Add<QCheckBox>("CheckBoxShowMenuTools");
    QGroupBox* group = Add<QGroupBox>("acCheckGroupBox_StillCaptureSound");
    QAction* action = new QAction(form.get());
    QComboBox* list = Add<QComboBox>("ComboBoxAutoConnect");
    QComboBox* history = Add<QComboBox>("ComboBoxTextOverlayTop");
    QComboBox* byText = Add<QComboBox>("ComboBox_AudioInput");
    QLineEdit* edit = Add<QLineEdit>("EditLastThumbnailDir");
    QPlainTextEdit* memo = Add<QPlainTextEdit>("MemoButtonConfig");
    QSpinBox* number = Add<QSpinBox>("acNumberEditMaxFileSize");
    QSlider* slider = Add<QSlider>("TrackBarAudioRecordLevel");
    QKeySequenceEdit* hotKey = Add<QKeySequenceEdit>("HotKey_ImageSnapshot");
    ZqColorPickCombo* color = Add<ZqColorPickCombo>("ColorPickComboSubjectBackground");
    ZqFontButton* font = Add<ZqFontButton>("ButtonButtonFont");
    ZqPathEdit* path = Add<ZqPathEdit>("JamPathEdit_TempDir");
    ZqPageControl* pages = Add<ZqPageControl>("OptionTreePageControl");
    QTabWidget* tabs = Add<QTabWidget>("PageControlMain");
    QSplitter* splitter = Add<QSplitter>("acSplitterPanelMain");
    // Set in the constructor, since this panel sits inside the nested splitter and not directly in
    // the form's layout.
    QWidget* notes = nullptr;

    Window()
    {
        form->setObjectName("TestForm");
        action->setObjectName("MMenuItem_SortAge");
        action->setCheckable(true);
        group->setCheckable(true);
        list->addItems({"zero", "one", "two"});
        history->setEditable(true);
        byText->addItems({"Line In", "Microphone"});
        // The default upper limit of a spin box is 99, which would clamp the 500 used by the
        // tests.
        number->setRange(0, 100000);
        slider->setRange(0, 100);
        for (const char* name : {"TabSheetGeneralInfo", "TabSheetLog"}) {
            auto* page = new QWidget;
            page->setObjectName(name);
            // Drops the eight letters of TabSheet, leaving GeneralInfo and Log as captions.
            pages->AddPage(page, QString(name).mid(8));
        }
        for (const char* name : {"TabSheetLiveVideo", "TabSheetMediaFileViewer"}) {
            auto* page = new QWidget;
            page->setObjectName(name);
            tabs->addTab(page, name);
        }
        // The notes panel sits in a vertical splitter, inside the main one.
        splitter->addWidget(new QWidget);
        // Becomes the second pane of the main splitter, which a test reaches as widget(1).
        auto* right = new QSplitter(Qt::Vertical);
        splitter->addWidget(right);
        right->addWidget(new QWidget);
        notes = new QWidget;
        notes->setObjectName("PanelMediaFileNotes");
        right->addWidget(notes);
        splitter->setMinimumSize(400, 300);
        form->resize(500, 700);
        // Splitter sizes are real only after a layout pass, so the form is shown and its events
        // are run before a test calls SplitAt or saves a position.
        form->show();
        QApplication::processEvents();
    }

    template <class W> W* Add(const char* name)
    {
        // The first call creates the layout. addWidget makes the form the parent of w, which is
        // how ownership passes and how a search by object name can find it.
        if (!form->layout())
            new QVBoxLayout(form.get());
        auto* w = new W;
        w->setObjectName(name);
        form->layout()->addWidget(w);
        return w;
    }
};

// An entry is the component's object name, a dot and the property. A component can have several:
// the overlay combo box has Items and Text, the font button eight Font parts.
std::vector<std::string> AllEntries()
{
    return {"CheckBoxShowMenuTools.Checked",
            "acCheckGroupBox_StillCaptureSound.Checked",
            "MMenuItem_SortAge.Checked",
            "ComboBoxAutoConnect.ItemIndex",
            "ComboBoxTextOverlayTop.Items",
            "ComboBoxTextOverlayTop.Text",
            "ComboBox_AudioInput.Text",
            "EditLastThumbnailDir.Text",
            "MemoButtonConfig.Lines",
            "acNumberEditMaxFileSize.Value",
            "TrackBarAudioRecordLevel.Position",
            "HotKey_ImageSnapshot.HotKey",
            "ColorPickComboSubjectBackground.ActiveColor",
            "ButtonButtonFont.Font.Charset",
            "ButtonButtonFont.Font.Color",
            "ButtonButtonFont.Font.Height",
            "ButtonButtonFont.Font.Name",
            "ButtonButtonFont.Font.Orientation",
            "ButtonButtonFont.Font.Pitch",
            "ButtonButtonFont.Font.Size",
            "ButtonButtonFont.Font.Style",
            "JamPathEdit_TempDir.Path",
            "OptionTreePageControl.ActivePage",
            "PageControlMain.ActivePage",
            "acSplitterPanelMain.SplitterPos",
            "PanelMediaFileNotes.Height"};
}

// Gives the first pane of a laid-out two-pane splitter the size first.
void SplitAt(QSplitter* splitter, int first)
{
    // Keeps the sum the same, so the splitter need not rescale: sizes of 200 and 190 with first
    // 120 become 120 and 270.
    const QList<int> sizes = splitter->sizes();
    splitter->setSizes({first, sizes[0] + sizes[1] - first});
}

// Returns the value as it would stand in the file. <missing> tells an absent key from a stored
// empty value, which gives an empty string.
std::string Encoded(const TrsStorage& store, const std::string& key)
{
    const TrsValue* v = store.Find(kSection, key);
    return v ? TrsIniData::EncodeValue(*v) : "<missing>";
}

} // namespace

TEST(PropSaver, EveryAdapterKindSavesItsFileShapeAndLoadsBack)
{
    Window w;
    w.check->setChecked(true);
    w.group->setChecked(false);
    w.action->setChecked(true);
    w.list->setCurrentIndex(1);
    w.history->addItems({"SMILE!", "Welcome"});
    // A backslash and the letter n, two characters. They must come back as typed and not turn into
    // a line break.
    w.history->setEditText("\\nLET'S GO!");
    w.byText->setCurrentIndex(1);
    w.edit->setText("/media/x");
    w.memo->setPlainText("a\nb");
    w.number->setValue(500);
    w.slider->setValue(90);
    w.hotKey->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    w.color->SetActiveColor(ZqVclColor::clWindow);
    // Height is set and Size is not; the 11 in the table follows from it at 96 dots per inch, as
    // 15 * 72 / 96 = 11.25. Tahoma, charset 1 and fpDefault are the record's own defaults.
    ZqFontRecord font;
    font.Color = ZqVclColor::clBlack;
    font.Height = -15;
    font.Styles = ZqFontRecord::fsBold;
    w.font->SetFontRecord(font);
    w.path->SetPath("%CONFIGDIR%/Temp");
    w.pages->SetActivePage(w.pages->FindPage("TabSheetLog"));
    w.tabs->setCurrentIndex(1);
    SplitAt(w.splitter, 120);
    auto* right = static_cast<QSplitter*>(w.splitter->widget(1));
    // The notes panel is the second pane, so it gets its 80 by giving the first pane the rest of
    // this total.
    const int rightTotal = right->sizes()[0] + right->sizes()[1];
    SplitAt(right, rightTotal - 80);

    TrsStorage store;
    TrsPropSaver saver(w.form.get(), kSection, AllEntries());
    saver.SetStorage(&store);
    ASSERT_TRUE(saver.SaveValues());

    // The exact spelling matters, as it carries the type: numbers stand bare, strings, booleans
    // and sets are quoted, and line lists start with text: and have $0D$0A after each line, the
    // last included. clWindow is 0xFF000005 read as a signed 32-bit number, -16777216 + 5 =
    // -16777211. The hotkey is 0x4000 for Ctrl, 0x2000 for Shift and 0x74 for F5, together 24692.
    const std::pair<const char*, const char*> expected[] = {
        {"CheckBoxShowMenuTools.Checked", "\"True\""},
        {"acCheckGroupBox_StillCaptureSound.Checked", "\"False\""},
        {"MMenuItem_SortAge.Checked", "\"True\""},
        {"ComboBoxAutoConnect.ItemIndex", "1"},
        {"ComboBoxTextOverlayTop.Items", "text:\"SMILE!$0D$0AWelcome$0D$0A\""},
        {"ComboBoxTextOverlayTop.Text", "\"\\nLET'S GO!\""},
        {"ComboBox_AudioInput.Text", "\"Microphone\""},
        {"EditLastThumbnailDir.Text", "\"/media/x\""},
        {"MemoButtonConfig.Lines", "text:\"a$0D$0Ab$0D$0A\""},
        {"acNumberEditMaxFileSize.Value", "500"},
        {"TrackBarAudioRecordLevel.Position", "90"},
        {"HotKey_ImageSnapshot.HotKey", "24692"}, // VK_F5 | Shift | Ctrl
        {"ColorPickComboSubjectBackground.ActiveColor", "-16777211"},
        {"ButtonButtonFont.Font.Charset", "1"},
        {"ButtonButtonFont.Font.Color", "0"},
        {"ButtonButtonFont.Font.Height", "-15"},
        {"ButtonButtonFont.Font.Name", "\"Tahoma\""},
        {"ButtonButtonFont.Font.Orientation", "0"},
        {"ButtonButtonFont.Font.Pitch", "\"fpDefault\""},
        {"ButtonButtonFont.Font.Size", "11"},
        {"ButtonButtonFont.Font.Style", "\"[fsBold]\""},
        {"JamPathEdit_TempDir.Path", "\"%CONFIGDIR%/Temp\""},
        {"OptionTreePageControl.ActivePage", "\"TabSheetLog\""},
        {"PageControlMain.ActivePage", "\"TabSheetMediaFileViewer\""},
        {"acSplitterPanelMain.SplitterPos", "120"},
        {"PanelMediaFileNotes.Height", "80"},
    };
    for (const auto& [key, text] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Encoded(store, key), text);
    }

    // Change everything, then load the stored values back.
    w.check->setChecked(false);
    w.group->setChecked(true);
    w.action->setChecked(false);
    w.list->setCurrentIndex(2);
    w.history->clear();
    w.history->setEditText("other");
    w.byText->setCurrentIndex(0);
    w.edit->clear();
    w.memo->clear();
    w.number->setValue(1);
    w.slider->setValue(1);
    w.hotKey->clear();
    w.color->SetActiveColor(ZqVclColor::clRed);
    w.font->SetFontRecord(ZqFontRecord());
    w.path->SetPath({});
    w.pages->SetActivePage(nullptr);
    w.tabs->setCurrentIndex(0);
    SplitAt(w.splitter, 300);
    SplitAt(right, rightTotal - 40);
    // A plain round trip through the file on the way.
    TrsStorage reread;
    // Writing to text and reading into a second storage means the load sees what a file can hold,
    // not the typed values left in store.
    TrsIniData::ReadText(reread, TrsIniData::WriteText(store));
    saver.SetStorage(&reread);
    ASSERT_TRUE(saver.LoadValues());

    EXPECT_TRUE(w.check->isChecked());
    EXPECT_FALSE(w.group->isChecked());
    EXPECT_TRUE(w.action->isChecked());
    EXPECT_EQ(w.list->currentIndex(), 1);
    // Two and not three: the line end after Welcome closes that item and starts no empty one.
    EXPECT_EQ(w.history->count(), 2);
    EXPECT_EQ(w.history->itemText(1), "Welcome");
    EXPECT_EQ(w.history->currentText(), "\\nLET'S GO!");
    EXPECT_EQ(w.byText->currentIndex(), 1);
    EXPECT_EQ(w.edit->text(), "/media/x");
    EXPECT_EQ(w.memo->toPlainText(), "a\nb");
    EXPECT_EQ(w.number->value(), 500);
    EXPECT_EQ(w.slider->value(), 90);
    EXPECT_EQ(w.hotKey->keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    EXPECT_EQ(w.color->ActiveColor(), ZqVclColor::clWindow);
    EXPECT_EQ(w.font->FontRecord(), font);
    EXPECT_TRUE(w.font->font().bold());
    // A negative height gives the character height in pixels, so -15 becomes pixel size 15.
    EXPECT_EQ(w.font->font().pixelSize(), 15);
    EXPECT_EQ(w.path->Path(), "%CONFIGDIR%/Temp");
    EXPECT_EQ(w.pages->ActivePage(), w.pages->FindPage("TabSheetLog"));
    EXPECT_EQ(w.tabs->currentIndex(), 1);
    EXPECT_EQ(w.splitter->sizes().first(), 120);
    EXPECT_EQ(w.notes->height(), 80); // the pane takes the stored height
    // The total is unchanged, so the panel went from 40 back to 80 at the expense of the pane
    // above it.
    EXPECT_EQ(right->sizes()[0] + right->sizes()[1], rightTotal);
}

TEST(PropSaver, LoadingConvertsLikeTheWindowsProgramAndSkipsBadValues)
{
    struct Case {
        const char* line;                          // key line of the section
        // Returning text lets one table check combo boxes, numbers, fonts, pages and keys alike.
        std::function<std::string(Window&)> state; // what the window shows afterwards
        std::string expected;
    };
    auto checked = [](Window& w) { return std::string(w.check->isChecked() ? "on" : "off"); };
    auto index = [](Window& w) { return std::to_string(w.list->currentIndex()); };
    auto byText = [](Window& w) { return std::to_string(w.byText->currentIndex()); };
    auto number = [](Window& w) { return std::to_string(w.number->value()); };
    auto style = [](Window& w) { return w.font->FontRecord().StyleText(); };
    auto pitch = [](Window& w) { return w.font->FontRecord().PitchText(); };
    // Dereferences the active page, so it needs the page that the loop activates before loading.
    auto page = [](Window& w) { return w.pages->ActivePage()->objectName().toStdString(); };
    auto hotKey = [](Window& w) { return w.hotKey->keySequence().toString().toStdString(); };
    // Rows end in one of three ways. A value that fits is applied; a list choice that does not
    // exist clears the box to -1; a value that cannot be converted leaves what was there. So
    // int64:5000000000, above the 32-bit limit of 2147483647, and 1.5 both leave 7. A style set is
    // taken whole or not at all: fsShadow is unknown, so fsBold is dropped with it. 32833 is Alt,
    // 0x8000, plus 0x41 for A.
    const Case cases[] = {
        {"CheckBoxShowMenuTools.Checked=True", checked, "on"},     // bare boolean
        {"CheckBoxShowMenuTools.Checked=\"true\"", checked, "on"}, // member names ignore case
        {"CheckBoxShowMenuTools.Checked=\"Yes\"", checked, "off"}, // no such member: unchanged
        {"ComboBoxAutoConnect.ItemIndex=\"2\"", index, "2"},       // a string holding a number
        {"ComboBoxAutoConnect.ItemIndex=7", index, "-1"},          // outside the list: none
        {"ComboBoxAutoConnect.ItemIndex=\"two\"", index, "0"},     // letters: unchanged
        {"ComboBox_AudioInput.Text=\"microphone\"", byText, "1"},  // list found by text
        {"ComboBox_AudioInput.Text=\"Gone device\"", byText, "-1"},
        {"acNumberEditMaxFileSize.Value=int64:5000000000", number, "7"},
        {"acNumberEditMaxFileSize.Value=1.5", number, "7"},
        {"ButtonButtonFont.Font.Style=\"[fsItalic,fsUnderline]\"", style, "[fsItalic,fsUnderline]"},
        {"ButtonButtonFont.Font.Style=\"[fsBold,fsShadow]\"", style, "[]"},
        {"ButtonButtonFont.Font.Style=\"fsBold\"", style, "[]"},
        {"ButtonButtonFont.Font.Pitch=\"fpFixed\"", pitch, "fpFixed"},
        {"ButtonButtonFont.Font.Pitch=\"fpWide\"", pitch, "fpDefault"},
        {"OptionTreePageControl.ActivePage=\"TabSheetGeneralInfo\"", page, "TabSheetGeneralInfo"},
        {"OptionTreePageControl.ActivePage=", page, "TabSheetLog"}, // empty keeps the page
        {"OptionTreePageControl.ActivePage=\"OtherForm.TabSheetX\"", page, "TabSheetLog"},
        {"HotKey_ImageSnapshot.HotKey=0", hotKey, ""},
        {"HotKey_ImageSnapshot.HotKey=32833", hotKey, "Alt+A"}, // 0x8041
        {"HotKey_ImageSnapshot.HotKey=\"abc\"", hotKey, "F1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Window w;
        // These start values are what a refused row must still show: index 0, number 7, the log
        // page and F1.
        w.list->setCurrentIndex(0);
        w.byText->setCurrentIndex(0);
        w.number->setValue(7);
        w.pages->SetActivePage(w.pages->FindPage("TabSheetLog"));
        w.hotKey->setKeySequence(QKeySequence(Qt::Key_F1));
        TrsStorage store;
        // A file of one section and one key. The other listed entries find no key, so their
        // widgets play no part in the row.
        TrsIniData::ReadText(store, std::string("[") + kSection + "]\r\n" + c.line + "\r\n");
        TrsPropSaver saver(w.form.get(), kSection, AllEntries());
        saver.SetStorage(&store);
        // A refused value is no failure of the load: true is expected for the bad rows as well.
        ASSERT_TRUE(saver.LoadValues());
        EXPECT_EQ(c.state(w), c.expected);
    }
}

TEST(PropSaver, AListIndexTheListLacksIsSavedBackUntilOneIsChosen)
{
    // A monitor chosen in the settings but not connected at this start.
    Window w;
    TrsStorage store;
    TrsIniData::ReadText(store, std::string("[") + kSection + "]\r\nComboBoxAutoConnect.ItemIndex=7\r\n");
    TrsPropSaver saver(w.form.get(), kSection, {"ComboBoxAutoConnect.ItemIndex"});
    saver.SetStorage(&store);
    ASSERT_TRUE(saver.LoadValues());
    // The box shows no choice, yet the 7 is remembered. Saving the plain currentIndex would write
    // -1 and lose the setting.
    EXPECT_EQ(w.list->currentIndex(), -1);
    ASSERT_TRUE(saver.SaveValues());
    EXPECT_EQ(Encoded(store, "ComboBoxAutoConnect.ItemIndex"), "7");
    // A choice made in the list replaces it.
    w.list->setCurrentIndex(1);
    // Now the index is a real choice, so the remembered 7 gives way and must not come back.
    ASSERT_TRUE(saver.SaveValues());
    EXPECT_EQ(Encoded(store, "ComboBoxAutoConnect.ItemIndex"), "1");
}

TEST(PropSaver, FontHeightIsWrittenWithinWhatTheReaderAccepts)
{
    // A size at the reader's limit gives a height beyond it; the height written
    // must still load back, so the font survives a save and a reload.
    for (const char* line : {"ButtonButtonFont.Font.Size=100000", "ButtonButtonFont.Font.Size=-100000"}) {
        SCOPED_TRACE(line);
        Window w;
        TrsStorage store;
        TrsIniData::ReadText(store, std::string("[") + kSection + "]\r\n" + line + "\r\n");
        // Height is listed though the file has just Size: loading the size sets the height, and
        // the save writes a height derived from it.
        TrsPropSaver saver(w.form.get(), kSection,
                           {"ButtonButtonFont.Font.Height", "ButtonButtonFont.Font.Size"});
        saver.SetStorage(&store);
        ASSERT_TRUE(saver.LoadValues());
        ASSERT_TRUE(saver.SaveValues());
        const std::string height = Encoded(store, "ButtonButtonFont.Font.Height");
        // Size and height have opposite signs. At 96 dots per inch 100000 points would be a height
        // of about -133333, which is written as -100000. The search for =- picks the row with the
        // negative size.
        EXPECT_EQ(height, std::string(line).find("=-") != std::string::npos ? "100000" : "-100000");

        Window again;
        // A second window with a default font loads Height alone. Were the number refused, the
        // default height would remain and the comparison would fail.
        again.font->SetFontRecord(ZqFontRecord{});
        TrsPropSaver reload(again.form.get(), kSection, {"ButtonButtonFont.Font.Height"});
        reload.SetStorage(&store);
        ASSERT_TRUE(reload.LoadValues());
        EXPECT_EQ(std::to_string(again.font->FontRecord().Height), height);
    }
}

TEST(PropSaver, SavingDropsKeysOfMissingComponentsAndKeepsEverythingElse)
{
    Window w;
    TrsStorage store;
    // Three things to tell apart: a section that is not the saver's, a listed key whose widget the
    // form lacks, and a key in the saver's own section that is not listed.
    TrsIniData::ReadText(store, std::string("[Foreign]\r\nkeep=\"me\"\r\n\r\n[") + kSection +
                                    "]\r\nCheckBox_VideoStretch.Checked=\"True\"\r\nUnlisted.Key=5\r\n"
                                    "CheckBoxShowMenuTools.Checked=\"True\"\r\n");
    // A dialog owned by the window is another window: its controls are not the saver's.
    auto* dialog = new QDialog(w.form.get());
    (new QCheckBox(dialog))->setObjectName("CheckBox_VideoStretch");
    TrsPropSaver saver(w.form.get(), kSection,
                       {"CheckBoxShowMenuTools.Checked", "CheckBox_VideoStretch.Checked"});
    saver.SetStorage(&store);
    ASSERT_TRUE(saver.SaveValues());
    // The box is unchecked in a fresh window, so True becomes False. CheckBox_VideoStretch goes
    // because no component of the form serves it, while Unlisted.Key and the foreign section stay.
    // CheckBoxShowMenuTools comes first here though it stood last in the input, so the order read
    // is not kept.
    EXPECT_EQ(TrsIniData::WriteText(store), std::string("[Foreign]\r\nkeep=\"me\"\r\n\r\n[") + kSection +
                                                "]\r\nCheckBoxShowMenuTools.Checked=\"False\"\r\n"
                                                "Unlisted.Key=5\r\n\r\n");

    // A saver without entries and placement never makes its section appear.
    TrsPropSaver overlay(w.form.get(), kOverlayFormSaverSection, ZQ_OverlayFormSaverEntries());
    overlay.SetStorage(&store);
    // Having nothing to save still counts as success.
    ASSERT_TRUE(overlay.SaveValues());
    EXPECT_EQ(TrsIniData::WriteText(store).find("Overlay"), std::string::npos);
}

TEST(PropSaver, UserPropertiesGoThroughTheHandlers)
{
    Window w;
    TrsStorage store;
    // The fields are the property name, its default, the key used in the file and the flags.
    // CUSTOM_WithDefault is stored under CUSTOM_InFile, so a lookup by property name would miss
    // it. The last entry has no E among its flags and is neither saved nor loaded.
    TrsPropSaver saver(w.form.get(), kSection,
                       {R"(CUSTOM_LastManuallySetVideoDevice,"","CUSTOM_LastManuallySetVideoDevice",EUD)",
                        R"(CUSTOM_LastManuallySetAudioFormat,"","CUSTOM_LastManuallySetAudioFormat",EUD)",
                        R"(CUSTOM_WithDefault,"fallback","CUSTOM_InFile",EUD)",
                        R"(CUSTOM_Disabled,"x","CUSTOM_Disabled",UD)"});
    saver.SetStorage(&store);
    std::vector<std::pair<std::string, std::string>> received;
    saver.SetUserPropertyHandlers(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "CUSTOM_LastManuallySetVideoDevice")
                return "USB Camera";
            return std::nullopt;
        },
        [&](const std::string& name, const std::string& value) { received.emplace_back(name, value); });
    ASSERT_TRUE(saver.SaveValues());
    EXPECT_EQ(Encoded(store, "CUSTOM_LastManuallySetVideoDevice"), "\"USB Camera\"");
    EXPECT_EQ(Encoded(store, "CUSTOM_LastManuallySetAudioFormat"), ""); // unset: an empty value
    // The default, fallback, is not written when the handler has no value; it comes into play on
    // loading.
    EXPECT_EQ(Encoded(store, "CUSTOM_InFile"), "");
    EXPECT_EQ(Encoded(store, "CUSTOM_Disabled"), "<missing>");

    // Absent and empty must be told apart on load. Deleting this key brings in the default, while
    // the audio format key is present but empty and hands over an empty string.
    store.Delete(kSection, "CUSTOM_InFile");
    ASSERT_TRUE(saver.LoadValues());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"CUSTOM_LastManuallySetVideoDevice", "USB Camera"},
        {"CUSTOM_LastManuallySetAudioFormat", ""},
        {"CUSTOM_WithDefault", "fallback"}, // missing key: the entry's default
    };
    // Compared as a list, so the handler calls must also come in entry order, and CUSTOM_Disabled
    // must not appear.
    EXPECT_EQ(received, expected);
}

TEST(PropSaver, FormPlacementNeedsExactlyTenNumbers)
{
    struct Case {
        const char* value;
        int restore;
        QRect geometry;
        bool maximized;
    };
    const int all = TrsPropSaver::RestorePosition | TrsPropSaver::RestoreSize | TrsPropSaver::RestoreState;
    // A text with nine or eleven parts, or with a letter among them, is dropped whole: the window
    // keeps this rectangle even though the leading numbers could be read.
    const QRect before(10, 20, 300, 200);
    // The last four numbers are left, top, right and bottom, not a size: 50,60,690,540 gives 690 -
    // 50 = 640 by 540 - 60 = 480. With RestoreSize alone the position stays at 10,20.
    const Case cases[] = {
        {"0,1,-1,-1,-1,-1,50,60,690,540", all, QRect(50, 60, 640, 480), false},
        {"2,3,-1,-1,-8,-8,50,60,690,540", all, QRect(50, 60, 640, 480), true},
        {"0,1,-1,-1,-1,-1,50,60,690,540", TrsPropSaver::RestoreSize, QRect(10, 20, 640, 480), false},
        {"0,1,-1,-1,-1,-1,50,60,690", all, before, false},       // nine numbers
        {"0,1,-1,-1,-1,-1,50,60,690,540,0", all, before, false}, // eleven
        {"0,1,-1,-1,-1,-1,50,60,690,x", all, before, false},     // not all numbers
        {"", all, before, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QWidget window;
        window.setGeometry(before);
        TrsStorage store;
        store.WriteString(kSection, "FormPlacement", c.value);
        // The entry list is empty, so the placement is the one thing this saver handles.
        TrsPropSaver saver(&window, kSection, {});
        saver.SetStorage(&store);
        saver.SetPlacement(true, c.restore);
        ASSERT_TRUE(saver.LoadValues());
        EXPECT_EQ(window.isMaximized(), c.maximized);
        EXPECT_EQ(QRect(window.pos(), window.size()), c.geometry);
    }

    QWidget window;
    window.setGeometry(QRect(50, 60, 640, 480));
    // The way back: right and bottom are position plus size, 50 + 640 = 690 and 60 + 480 = 540.
    EXPECT_EQ(TrsPropSaver::PlacementText(&window), "0,1,-1,-1,-1,-1,50,60,690,540");
}

TEST(PropSaver, WindowsSettingsFileLoadsIntoTheWidgets)
{
    QWidget mainForm;
    mainForm.setObjectName("MainForm");
    auto* identifiers = new QComboBox(&mainForm);
    identifiers->setObjectName("ComboBoxLiveIdentifier");
    identifiers->setEditable(true);
    auto* menu = new QMenu(&mainForm); // actions of popup menus belong to the window
    auto* advanced = new QAction(menu);
    advanced->setObjectName("AOItemsFlag");
    advanced->setCheckable(true);
    Window options;

    TrsStorage store;
    // Bound to store, so Load fills the storage that both savers share.
    TrsIniData ini(store);
    ini.SetFileName(std::string(ORVANTA_TEST_SOURCE_DIR) + "/tests/settings/data/windows-settings.ini");
    ASSERT_TRUE(ini.Load());
    // The full entry lists run against windows that hold just some of the components. Entries
    // without a widget must not make the load fail.
    TrsPropSaver mainSaver(&mainForm, kMainFormSaverSection, ZQ_MainFormSaverEntries());
    mainSaver.SetStorage(&store);
    mainSaver.SetPlacement(true, TrsPropSaver::RestorePosition | TrsPropSaver::RestoreSize);
    TrsPropSaver optionsSaver(options.form.get(), kOptionsFormSaverSection, ZQ_OptionsFormSaverEntries());
    optionsSaver.SetStorage(&store);
    ASSERT_TRUE(mainSaver.LoadValues());
    ASSERT_TRUE(optionsSaver.LoadValues());

    EXPECT_EQ(identifiers->count(), 2);
    // C3 A9 is e with an acute accent in UTF-8, and C3 BC below is u with an umlaut, so text
    // beyond ASCII has to reach the widgets intact.
    EXPECT_EQ(identifiers->itemText(0).toStdString(), "Caf\xC3\xA9");
    EXPECT_EQ(identifiers->currentText().toStdString(), "B\xC3\xBCro 3");
    EXPECT_TRUE(advanced->isChecked());
    EXPECT_EQ(QRect(mainForm.pos(), mainForm.size()), QRect(104, 52, 1024, 740));
    EXPECT_EQ(options.history->currentText(), "\\nLET'S GO!");
    EXPECT_EQ(options.history->count(), 2);
    EXPECT_EQ(options.memo->toPlainText(), "label=Start | hotkey=F2\n//label=Off");
    EXPECT_EQ(options.list->currentIndex(), 1);
    EXPECT_FALSE(options.check->isChecked());
    EXPECT_EQ(options.number->value(), 500);
    EXPECT_EQ(options.slider->value(), 90);
    EXPECT_EQ(options.hotKey->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    EXPECT_EQ(options.color->ActiveColor(), 0xFFFFFF);
    EXPECT_EQ(options.font->FontRecord().Height, -15);
    EXPECT_EQ(options.font->FontRecord().StyleText(), "[fsBold]");
    // Colours keep red in the low byte, so 255 is pure red.
    EXPECT_EQ(options.font->FontRecord().Color, 255);
    // A Windows path is kept as text, with its backslashes, whatever separators the system uses.
    EXPECT_EQ(options.path->Path(), "C:\\Kelvane\\Temp");
    EXPECT_EQ(options.pages->ActivePage()->objectName(), "TabSheetLog");

    // Saving writes the sections back in the same shape, keeping the rest.
    ASSERT_TRUE(mainSaver.SaveValues());
    ASSERT_TRUE(optionsSaver.SaveValues());
    const std::string written = TrsIniData::WriteText(store);
    EXPECT_NE(written.find("[Unknown Plugin]\r\nSetting=42\r\n"), std::string::npos);
    // Neither window has this box, so saving drops its key. The section checked above belongs to
    // no saver here and stays.
    EXPECT_EQ(written.find("CheckBox_VideoStretch"), std::string::npos);
    EXPECT_NE(written.find("ComboBoxLiveIdentifier.Items=text:\"Caf\xC3\xA9$0D$0AB\xC3\xBCro 3$0D$0A\"\r\n"),
              std::string::npos);
}

TEST(PropSaver, EntryListsHaveTheirSizesAndParse)
{
    // Fixed counts make a lost or doubled entry show up; adding one on purpose means changing the
    // number here.
    EXPECT_EQ(ZQ_MainFormSaverEntries().size(), 41u);
    EXPECT_EQ(ZQ_OptionsFormSaverEntries().size(), 200u);
    EXPECT_TRUE(ZQ_OverlayFormSaverEntries().empty());
    // The first entry is a user property, so parsing has to fill the default, the key name and the
    // flags, not just the path.
    const TrsPropSaver::Entry e = TrsPropSaver::ParseEntry(ZQ_OptionsFormSaverEntries()[0]);
    EXPECT_TRUE(e.user);
    EXPECT_TRUE(e.enabled && e.stored);
    EXPECT_EQ(e.path, "CUSTOM_LastManuallySetVideoDevice");
    EXPECT_EQ(e.keyName, "CUSTOM_LastManuallySetVideoDevice");
    EXPECT_EQ(e.defaultValue, "");
}

TEST(WindowsShortCut, MapsQtKeysBothWays)
{
    struct Case {
        QKeyCombination key;
        int shortCut;
    };
    // The low byte is the Windows virtual key, to which 0x2000 is added for Shift, 0x4000 for Ctrl
    // and 0x8000 for Alt. Shift+Alt+A is 0x2000 + 0x8000 + 0x41 = 0xA041. The keypad 5 is 0x65
    // while the 5 of the top row is 0x35, so KeypadModifier must survive both directions.
    const Case cases[] = {
        {Qt::CTRL | Qt::Key_F5, 0x4074},         {Qt::SHIFT | Qt::ALT | Qt::Key_A, 0xA041},
        {QKeyCombination(Qt::Key_9), 0x39},      {QKeyCombination(Qt::Key_Space), 0x20},
        {QKeyCombination(Qt::Key_Delete), 0x2E}, {Qt::CTRL | Qt::Key_BracketLeft, 0x40DB},
        {Qt::KeypadModifier | Qt::Key_5, 0x65},  {QKeyCombination(Qt::Key_F24), 0x87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortCut);
        EXPECT_EQ(ZQ_QtKeyToWindowsShortCut(c.key), c.shortCut);
        EXPECT_EQ(ZQ_WindowsShortCutToQtKey(c.shortCut), c.key);
    }
    // A shifted symbol is stored as its unshifted key; Meta cannot be stored.
    EXPECT_EQ(ZQ_QtKeyToWindowsShortCut(Qt::SHIFT | Qt::Key_Exclam), 0x2031);
    // Zero is the value for no shortcut, as in the loading table, where HotKey=0 empties the
    // field.
    EXPECT_EQ(ZQ_QtKeyToWindowsShortCut(Qt::META | Qt::Key_A), 0);
    // 0x10000 lies above the 16 bits used, and 0x07 is a code with no Qt key. Both must give
    // Key_unknown and not some other key.
    EXPECT_EQ(ZQ_WindowsShortCutToQtKey(0x10000).key(), Qt::Key_unknown);
    EXPECT_EQ(ZQ_WindowsShortCutToQtKey(0x07).key(), Qt::Key_unknown);
}

// A split stored for a window that is shown at its normal size and then
// maximised by the window manager stays as stored; the user's own move is
// never put back.
TEST(PropSaver, StoredSplitSurvivesTheMaximiseAfterTheFirstShow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* splitter = new QSplitter(Qt::Horizontal);
    layout->addWidget(splitter);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    // With factors 1 and 3 the first pane would get about a quarter of any added width. Growing
    // from 500 to 780 would push it from 200 to roughly 270 if the stored position were not held.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    // Written before the window is shown, when there is no finished layout to apply it to, so the
    // position has to be kept until the first show.
    ASSERT_EQ(ZQ_WriteVclProperty(splitter, "SplitterPos", TrsValue::Integer(200)), TrsPropertyResult::Applied);
    window.resize(500, 300);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(splitter->sizes().value(0), 200);

    // Plays the part of the window manager's maximise. The new size may take effect only after
    // events have run, hence the wait of up to two seconds.
    window.resize(780, 300);
    ASSERT_EVENTUALLY(splitter->width() > 700, 2000);
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().value(0), 200);
    // The extra width went to the second pane, which shows that the splitter really was laid out
    // again at the larger size.
    EXPECT_GT(splitter->sizes().value(1), 500);
}
