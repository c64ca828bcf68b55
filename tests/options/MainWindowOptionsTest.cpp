/*
 * Drives the real main window together with its options dialog and checks that option changes
 * reach the window, the settings file and the menus. The fixture starts the window afresh for each
 * test, with fake desktop services in place of the real ones. Tests change dialog controls by
 * name, then accept, apply, cancel or close, and compare the controls with the window's own
 * fields. Some options act as soon as their control changes, while others wait for an accept or
 * apply.
 */
#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "app/settings/ZqPathEdit.h"
#include "platform/ZqFakePlatform.h"
#include "tests/support/RealMainWindowTest.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using orvanta::test::TempDir;
namespace fs = std::filesystem;

// The real main window with fake desktop services, started as the process
// entry starts it.
class MainWindowOptions : public orvanta::test::RealMainWindowTest {
protected:
    template <class T = QWidget> T* Option(const char* name) { return OptionsForm->Control<T>(name); }
    // Looks the page up by widget, so the result does not depend on tab order. A hidden tab keeps
    // its index in a QTabWidget, which is why visibility has to be asked for separately.
    bool TabShown(QWidget* page) const
    {
        return form->PageControlMain->isTabVisible(form->PageControlMain->indexOf(page));
    }
};

} // namespace

TEST_F(MainWindowOptions, StartUpOpensTheLogAndAppliesTheFolders)
{
    // Names are appended to ConfigFolder with no slash between, whereas SavedConfigurationsFolder
    // in the last test gets one.
    EXPECT_EQ(form->TopMediaFolder, form->ConfigFolder + "MediaFiles");
    EXPECT_TRUE(fs::is_directory(form->TopMediaFolder));
    EXPECT_EQ(form->CurrentFolder, form->TopMediaFolder);
    const std::string log = TempDir::read(form->ConfigFolder + "OperationsLog.txt");
    EXPECT_NE(log.find("Orvanta v.1.03.01"), std::string::npos);
    EXPECT_TRUE(Option<QPlainTextEdit>("RichEditLog")->toPlainText().contains("Orvanta v.1.03.01"));
    EXPECT_EQ(Option<ZqPathEdit>("JamPathEdit_SoundFile")->Path(), "Camera.wav");
}

TEST_F(MainWindowOptions, OptionsDialogRoundTripFromTheViewMenu)
{
    // Start-up may already have cleared the hotkeys, so the check is made against this count and
    // not against zero.
    const int clearsBefore = fakes.hotkeys->clears;
    form->ShowOptionsDialog();
    ASSERT_TRUE(OptionsForm->isVisible());
    EXPECT_EQ(fakes.hotkeys->clears, clearsBefore + 1);
    EXPECT_TRUE(fs::exists(form->GetTemporaryOptionsFile()));

    Option<QSpinBox>("acNumberEditMaxFileSize")->setValue(640);
    form->ShowOptionsDialog(); // a second time: as Accept
    EXPECT_FALSE(OptionsForm->isVisible());
    EXPECT_EQ(form->MaxFileSizeMB, 640);

    form->ShowOptionsDialog();
    Option<QSpinBox>("acNumberEditMaxFileSize")->setValue(10);
    OptionsForm->ButtonCancelClick();
    // Cancel returns to 640, the value accepted a moment ago, and not to the first-run default of
    // 500.
    EXPECT_EQ(Option<QSpinBox>("acNumberEditMaxFileSize")->value(), 640);
    EXPECT_EQ(form->MaxFileSizeMB, 640);
    // A temporary options file exists while the dialog is open; after the cancel, settings must
    // still be stored in the regular file.
    EXPECT_EQ(form->SettingsStoreFile, form->GetSettingsFileName());
}

// An end that comes while the options dialog is open (-exit, SIGTERM, the
// close) saves the options as last applied or accepted, never what was only
// typed.
TEST_F(MainWindowOptions, AnEndWithTheDialogOpenSavesOnlyWhatWasApplied)
{
    struct Case {
        const char* name;
        bool applyFirst;
        // A pointer to member lets one loop body run the different ways of ending.
        void (TMainForm::*end)();
    };
    for (const Case& c : {Case{"typed, then -exit", false, &TMainForm::ForceExit},
                          Case{"typed, then the session ends", false, &TMainForm::EndSession},
                          Case{"applied and typed, then -exit", true, &TMainForm::ForceExit}}) {
        SCOPED_TRACE(c.name);
        // Each ending closes the main window, so every case needs a new one. The pair is called by
        // hand because the test framework runs it just once per test; its own TearDown then deals
        // with the last window.
        TearDown();
        SetUp();
        form->ShowOptionsDialog();
        ASSERT_TRUE(OptionsForm->isVisible());
        if (c.applyFirst) {
            Option<QSpinBox>("acNumberEditMaxFileSize")->setValue(4555);
            OptionsForm->ButtonApplyClick();
        }
        // The applied 4555 and the typed 4777 differ, so a plain text search of the saved file
        // tells which one was written.
        Option<QSpinBox>("acNumberEditMaxFileSize")->setValue(4777);
        (form.get()->*c.end)();
        ASSERT_TRUE(form->IsClosed());
        EXPECT_FALSE(OptionsForm->isVisible());
        const std::string saved = TempDir::read(form->GetSettingsFileName());
        EXPECT_EQ(saved.find("4777"), std::string::npos) << saved;
        // Works in both directions: 4555 must be in the file when it was applied and must be
        // absent when it was not.
        EXPECT_EQ(saved.find("4555") != std::string::npos, c.applyFirst) << saved;
        EXPECT_NE(saved.find("FormPlacement="), std::string::npos) << "the rest is saved";
    }
}

// Cancel brings back the options and nothing else: the main window keeps
// its place, size, state and layout, whatever changed while the dialog was open.
TEST_F(MainWindowOptions, CancelLeavesTheMaximisedMainWindowAsItIs)
{
    // A small normal size, so that a width above 400 later proves the window really grew when
    // maximised.
    form->setGeometry(50, 50, 400, 300);
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(form->isMaximized());
    const QRect frame = form->geometry();
    ASSERT_GT(frame.width(), 400);
    auto* split = form->findChild<QSplitter*>(QStringLiteral("acSplitterPanelMain"));
    ASSERT_NE(split, nullptr);

    form->ShowOptionsDialog();
    ASSERT_TRUE(OptionsForm->isVisible());
    // The splitter and the current tab are changed after the dialog opens. A cancel that put back
    // the layout from opening time would undo both and fail below.
    split->setSizes({333, frame.width() - 333});
    // The sizes are read back because QSplitter may adjust the ones it was asked for.
    const QList<int> layout = split->sizes();
    form->PageControlMain->setCurrentWidget(form->TabSheetProjectOptions);
    Option<QSpinBox>("acNumberEditMaxFileSize")->setValue(10);
    OptionsForm->ButtonCancelClick();
    // Lets queued resize and layout events run first, so a late change to the window would still
    // be caught.
    QCoreApplication::processEvents();

    EXPECT_NE(Option<QSpinBox>("acNumberEditMaxFileSize")->value(), 10);
    EXPECT_TRUE(form->isMaximized());
    EXPECT_EQ(form->geometry(), frame);
    EXPECT_EQ(split->sizes(), layout);
    EXPECT_EQ(form->PageControlMain->currentWidget(), form->TabSheetProjectOptions);
}

TEST_F(MainWindowOptions, InterfaceOptionsReachTheMainWindow)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    // The secondary tab is made current so that hiding it forces the window to pick another page:
    // first the project tab, then the media viewer once the project tab is hidden too.
    form->PageControlMain->setCurrentWidget(form->TabSheetSecondaryVideo);
    // "Show when >1 monitor" with one monitor hides the secondary tab.
    Option<QComboBox>("ComboBoxShowTab_SecondaryVideo")->setCurrentIndex(2);
    EXPECT_FALSE(TabShown(form->TabSheetSecondaryVideo));
    EXPECT_EQ(form->PageControlMain->currentWidget(), form->TabSheetProjectOptions);

    Option<QCheckBox>("CheckBoxHideProjectTab")->setChecked(true);
    EXPECT_FALSE(TabShown(form->TabSheetProjectOptions));
    EXPECT_EQ(form->PageControlMain->currentWidget(), form->TabSheetMediaFileViewer);

    Option<QComboBox>("ComboBoxShowTab_SecondaryVideo")->setCurrentIndex(0);
    EXPECT_TRUE(TabShown(form->TabSheetSecondaryVideo));

    Option<QCheckBox>("CheckBoxShowMenuConfigurations")->setChecked(false);
    EXPECT_FALSE(form->MMenuItem_Configurations->menuAction()->isVisible());
}

TEST_F(MainWindowOptions, AdvancedOptionsItemSwitchesTheDialogLayout)
{
    const bool tree = form->AOItemsFlag->isChecked();
    // Checked with isHidden because the dialog is not opened here, and isVisible is false for any
    // child of a window that is not shown.
    EXPECT_EQ(OptionsForm->OptionTreeTreeView->isHidden(), !tree);
    form->AOItemsFlagClick();
    EXPECT_EQ(OptionsForm->OptionTreeTreeView->isHidden(), tree);
}

TEST_F(MainWindowOptions, ConfigurationsMenuListsSavedFilesAndLoadsThem)
{
    auto* burst = Option<QSpinBox>("NumberEditBurstImageCount");
    burst->setValue(9);
    fs::create_directories(form->SavedConfigurationsFolder + "/Studio");
    ASSERT_TRUE(form->SaveConfigurationFile(form->SavedConfigurationsFolder + "/Studio/Nine.cfg", true));
    // Moves the value away from the saved 9, so that only loading the file can bring it back.
    burst->setValue(3);

    QAction* nine = nullptr;
    QStringList captions;
    // The menu is read without being opened, so it must be up to date once the save returns.
    // Captions are paths below the configurations folder without the extension: Studio/Nine.cfg
    // shows as "Studio/Nine".
    for (QAction* a : form->MMenuItem_Configurations->actions()) {
        if (a->isSeparator())
            break;
        captions << a->text();
        if (a->text() == "Studio/Nine")
            nine = a;
    }
    EXPECT_TRUE(captions.contains("Studio/Nine"));
    ASSERT_NE(nine, nullptr);
    nine->trigger();
    EXPECT_EQ(burst->value(), 9);
    // Loading a configuration copies its values but must not make that file the place where
    // settings are stored from then on.
    EXPECT_EQ(form->SettingsStoreFile, form->GetSettingsFileName());
}
