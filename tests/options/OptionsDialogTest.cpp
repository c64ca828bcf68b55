/*
 * Drives the real options form through its buttons, tree and controls, with a fake host that
 * counts requests and supplies the flags the form asks for. Clicking a button or closing the
 * window sets ReturnCode and calls OnResult, which the fixture collects along with reported
 * errors. The tests check which actions hide the dialog, how tree nodes and tabs lead to pages,
 * and when changed controls reach the host. Nothing is saved here: the host only counts the
 * requests for a temporary copy.
 */
#include "app/options/TOptionsForm.h"

#include "app/optionstree/ZqPageControl.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct FakeHost : TOptionsFormHost {
    bool initialized = true;
    bool loading = false;
    bool advanced = true;
    int adjusted = 0;
    int operatorRebuilds = 0;
    int subjectRebuilds = 0;
    int temporarySaves = 0;
    // Indexed by the integer value of ManualChoice; the last test reads element 3 for the audio
    // format.
    QString manual[4];

    bool HostInitialized() const override { return initialized; }
    bool HostLoadingSettings() const override { return loading; }
    bool HostAdvancedOptionsChecked() const override { return advanced; }
    QString LastManuallySet(ManualChoice c) const override { return manual[int(c)]; }
    void SetLastManuallySet(ManualChoice c, const QString& v) override { manual[int(c)] = v; }
    void AdjustMainWindowToOptions() override { ++adjusted; }
    void RebuildOperatorButtons() override { ++operatorRebuilds; }
    void RebuildSubjectButtonBar() override { ++subjectRebuilds; }
    void SaveTemporaryOptions() override { ++temporarySaves; }
    void OpenAddress(const QString& address) override { opened << address; }
    QStringList opened;
};

struct Dialog : ::testing::Test {
    // Declared before the form, which keeps a pointer to it, so the host is destroyed after the
    // form.
    FakeHost host;
    TOptionsForm form;
    QStringList results;
    QStringList errors;

    Dialog()
    {
        form.SetHost(&host);
        // Copies the code at the time of the call, because the next showing empties it again.
        form.OnResult = [this](TOptionsForm* f) { results << f->ReturnCode; };
        form.ShowError = [this](const QString& e) { errors << e; };
    }
};

} // namespace

TEST_F(Dialog, ButtonsReportTheirCodeAndOnlyAcceptAndCancelHide)
{
    const struct {
        const char* button;
        const char* code;
        bool staysOpen;
    } rows[] = {
        {"ButtonAccept", "accept", false},
        {"ButtonCancel", "cancel", false},
        {"ButtonApply", "apply", true},
        {"ButtonHelp", "help", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        form.DoShowNonModal();
        // Each showing starts without a code, so one left from the previous row cannot be taken
        // for a new answer.
        EXPECT_TRUE(form.ReturnCode.isEmpty());
        results.clear();
        form.Control<QPushButton>(r.button)->click();
        EXPECT_EQ(results, QStringList{r.code});
        EXPECT_EQ(form.isVisible(), r.staysOpen);
        // Apply and Help leave the dialog open; hiding it lets the next row start from a closed
        // one.
        form.hide();
    }
    EXPECT_EQ(form.Control<QPushButton>("ButtonHelp")->text(), "&Help");
}

TEST_F(Dialog, TitleBarCloseAndEscapeActAsCancel)
{
    form.DoShowNonModal();
    // The native window exists only once the dialog has been shown. Closing it sends a close
    // event, which takes a different way through the form than reject() below, the slot that
    // Escape reaches.
    form.windowHandle()->close(); // as the window manager's close button does
    EXPECT_EQ(results, QStringList{"cancel"});
    EXPECT_FALSE(form.isVisible());

    form.DoShowNonModal();
    form.reject();
    EXPECT_EQ(results, (QStringList{"cancel", "cancel"}));

    // Shut-down hides the dialog and reports nothing.
    form.DoShowNonModal();
    form.hide();
    // Still the two results from above, so hiding is not treated as a cancel.
    EXPECT_EQ(results.size(), 2);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Dialog, ShowingTakesTheTemporaryCopyEachTime)
{
    form.DoShowNonModal();
    form.hide();
    form.DoShowNonModal();
    // The copy is taken at the showing, not once per form, so a cancel can return to the state of
    // the latest opening.
    EXPECT_EQ(host.temporarySaves, 2);
}

TEST_F(Dialog, EveryPageIsReachableFromTheTree)
{
    // Only the blank page and the page of values kept between runs have no node.
    const QStringList nodeless = {"TabSheetDefaultMissingNodePage", "TabSheetInternal"};
    QStringList texts;
    for (QTreeWidgetItemIterator it(form.OptionTreeTreeView); *it; ++it)
        texts << (*it)->text(0);
    auto* pages = form.OptionTreePageControl;
    for (int i = 0; i < pages->PageCount(); ++i) {
        QWidget* page = pages->Page(i);
        SCOPED_TRACE(page->objectName().toStdString());
        // Comparing two truth values checks both directions: a page outside the list must have a
        // node with its caption, and a page on the list must have none.
        EXPECT_EQ(texts.contains(pages->Caption(page)), !nodeless.contains(page->objectName()));
    }
    for (const char* page : {"Subject Window", "Subject Window - Adv.", "Timed Recordings", "Subject Buttons",
                             "Operator Buttons", "Subject Window - Basic"})
        EXPECT_TRUE(texts.contains(page)) << page;

    // Its node leads to the subject-window choices on the operator's screen;
    // the tray flag beside them is program state and stays out of sight.
    form.show();
    for (QTreeWidgetItemIterator it(form.OptionTreeTreeView); *it; ++it)
        if ((*it)->text(0) == "Subject Window - Basic")
            form.OptionTreeTreeView->setCurrentItem(*it);
    EXPECT_EQ(form.ActivePage(), form.Page("Internal_TabSheetSubjectWindow0"));
    // A widget counts as visible only when its parents are too, which is why the form was shown
    // before the node was chosen.
    EXPECT_TRUE(form.Control<QWidget>("CheckBoxHideMouseCursor")->isVisible());
    EXPECT_FALSE(form.Control<QWidget>("CheckBoxFirstTrayMinimize")->isVisible());
}

// At the dialog's own size every fixed list shows its items whole
// ("No Compression (huge size files, good audio sync on fast hds)").
TEST_F(Dialog, FixedListsShowTheirLongestItemWhole)
{
    form.show();
    auto* pages = form.OptionTreePageControl;
    int checked = 0;
    for (int i = 0; i < pages->PageCount(); ++i) {
        QWidget* page = pages->Page(i);
        // Lists on inactive pages are not visible and would be skipped, so every page is brought
        // to the front in turn. Processing the events lets its layout settle before anything is
        // measured.
        pages->SetActivePage(page);
        QApplication::processEvents();
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            if (combo->isEditable() || !combo->isVisible())
                continue;
            int longest = 0;
            for (int item = 0; item < combo->count(); ++item)
                longest = std::max(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(item)));
            // The combo box's own way to fill this option is protected, so the test sets the parts
            // that decide the size of the text area by hand.
            QStyleOptionComboBox look;
            look.initFrom(combo);
            look.editable = false;
            look.frame = combo->hasFrame();
            // The area left for the text once the style has taken off frame and arrow; comparing
            // the full widget width would hide a cut-off item.
            const QRect text =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &look, QStyle::SC_ComboBoxEditField, combo);
            EXPECT_GE(text.width(), longest) << combo->objectName().toStdString();
            ++checked;
        }
    }
    // Guards against passing without measuring, for example if pages stayed hidden and the loop
    // skipped their lists.
    EXPECT_GT(checked, 20);
}

// The web page link of the first page goes to the window's desktop open
// (which says when it fails), not straight to the desktop.
TEST_F(Dialog, IntroLinksGoThroughTheHost)
{
    auto* intro = form.Page("TabSheetGeneralInfo")->findChild<QLabel*>("LabelPageIntro");
    ASSERT_NE(intro, nullptr);
    // With this property on, the label would open the link itself and not emit the signal that
    // leads to the host.
    EXPECT_FALSE(intro->openExternalLinks());
    // Emits the signal directly, as a click on the link would, so the test needs no mouse
    // position.
    Q_EMIT intro->linkActivated(QStringLiteral("https://orvanta.example/"));
    EXPECT_EQ(host.opened, QStringList{"https://orvanta.example/"});
}

TEST_F(Dialog, ParentNodesShowNoPageAndChangeNothing)
{
    auto* max = form.Control<QSpinBox>("acNumberEditMaxFileSize");
    const int before = max->value();
    for (QTreeWidgetItemIterator it(form.OptionTreeTreeView); *it; ++it) {
        // Starts from a node that has a page, so the empty active page after choosing "Hardware"
        // is a real change and not the initial state.
        if ((*it)->text(0) == "Timed Recordings") {
            form.OptionTreeTreeView->setCurrentItem(*it);
            EXPECT_EQ(form.ActivePage(), form.Page("TabSheetTimedRecordings"));
        }
    }
    for (QTreeWidgetItemIterator it(form.OptionTreeTreeView); *it; ++it)
        if ((*it)->text(0) == "Hardware")
            form.OptionTreeTreeView->setCurrentItem(*it);
    EXPECT_EQ(form.ActivePage(), nullptr);
    EXPECT_EQ(max->value(), before);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Dialog, PlainLayoutShowsOnlyGeneralInfoAndSubjectWindow)
{
    // Starts on a page the plain layout does not offer, so the switch has to move to General Info
    // by itself.
    form.SetActivePage(form.Page("TabSheetGlobalHotkeys"));
    host.advanced = false;
    form.AdjustToUserInterfaceOptionChange();
    EXPECT_TRUE(form.OptionTreeTreeView->isHidden());
    EXPECT_EQ(form.ActivePage(), form.Page("TabSheetGeneralInfo"));
    form.show();
    QStringList shown;
    auto* pages = form.OptionTreePageControl;
    for (int i = 0; i < pages->PageCount(); ++i)
        if (form.IsPageTabVisible(pages->Page(i)))
            shown << pages->Caption(pages->Page(i));
    EXPECT_EQ(shown, (QStringList{"General Info", "Subject Window"}));

    host.advanced = true;
    form.AdjustToUserInterfaceOptionChange();
    EXPECT_FALSE(form.OptionTreeTreeView->isHidden());
    // With the tree back, it does the navigation and the tabs are hidden again.
    EXPECT_FALSE(form.IsPageTabVisible(form.Page("TabSheetGeneralInfo")));
}

TEST_F(Dialog, ChangeHandlersStayInertWhileLoadingOrBeforeStartUp)
{
    auto* tabs = form.Control<QCheckBox>("CheckBoxHideProjectTab");
    auto* width = form.Control<QSpinBox>("acNumberEditCustomButtonWidthOperator");

    host.loading = true;
    // A check box signals only a real change of state. The calls therefore alternate between true
    // and false, so that the handler is reached and it is the host's flag that stops it.
    tabs->setChecked(true);
    EXPECT_EQ(host.adjusted, 0);
    host.loading = false;
    host.initialized = false;
    tabs->setChecked(false);
    EXPECT_EQ(host.adjusted, 0);

    host.initialized = true;
    tabs->setChecked(true);
    EXPECT_EQ(host.adjusted, 1);
    // The operator bar follows its size at once, guard or not.
    const int before = host.operatorRebuilds;
    // Adding to the present value makes sure that the spin box changes and signals.
    width->setValue(width->value() + 5);
    EXPECT_EQ(host.operatorRebuilds, before + 1);
}

TEST_F(Dialog, ManualDeviceChoicesTravelThroughCustomProperties)
{
    EXPECT_TRUE(form.rsPropSaverSetUserProperty("CUSTOM_LastManuallySetAudioFormat", "48 kHz stereo"));
    // The text after the "CUSTOM_" prefix selects the choice, and the value goes to the host; the
    // read below fetches it from there.
    EXPECT_EQ(host.manual[3], "48 kHz stereo");
    QString value;
    EXPECT_TRUE(form.rsPropSaverGetUserProperty("CUSTOM_LastManuallySetAudioFormat", value));
    EXPECT_EQ(value, "48 kHz stereo");
    EXPECT_TRUE(errors.isEmpty());

    // Names compare exactly; anything else is reported and carries nothing.
    EXPECT_FALSE(form.rsPropSaverGetUserProperty("custom_LastManuallySetAudioFormat", value));
    // A refused name returns false and adds one error, with GET or SET telling the direction. The
    // first name differs from the valid one only in its lower-case prefix.
    EXPECT_FALSE(form.rsPropSaverSetUserProperty("CUSTOM_Other", "x"));
    EXPECT_EQ(errors,
              (QStringList{"ERROR: Unknown custom user property in GET: custom_LastManuallySetAudioFormat",
                           "ERROR: Unknown custom user property in SET: CUSTOM_Other"}));
}
