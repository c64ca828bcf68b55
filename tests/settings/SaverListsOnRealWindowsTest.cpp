#include "app/settings/TrsIniData.h"
#include "app/settings/TrsPropSaver.h"
#include "app/settings/TrsPropertyAdapters.h"
#include "app/settings/TrsSaverLists.h"
#include "tests/support/RealMainWindowTest.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using SaverListsOnRealWindows = orvanta::test::RealMainWindowTest;

// Every entry of a saver's list that the window cannot serve: a component that
// should exist but does not, one that should be gone but is there, or a property
// that does not read, or does not take back the value it gave. Components of
// notYetBuilt may be missing; when present they must work.
std::vector<std::string> Faults(const TrsPropSaver& saver, const std::set<std::string>& absentComponents,
                                const std::set<std::string>& notYetBuilt = {})
{
    std::vector<std::string> faults;
    for (const TrsPropSaver::Entry& e : saver.Entries()) {
        if (e.user)
            continue;
        const size_t dot = e.path.find('.');
        const std::string name = e.path.substr(0, dot);
        QObject* component = saver.FindComponent(name);
        const bool absent = absentComponents.contains(name);
        if (!component) {
            if (!absent && !notYetBuilt.contains(name))
                faults.push_back(e.path + ": no component");
            continue;
        }
        if (absent) {
            faults.push_back(e.path + ": component should not exist");
            continue;
        }
        const std::string property = e.path.substr(dot + 1);
        const std::optional<TrsValue> value = ZQ_ReadVclProperty(component, property);
        if (!value) {
            faults.push_back(e.path + ": unsupported on " + component->metaObject()->className());
            continue;
        }
        if (ZQ_WriteVclProperty(component, property, *value) != TrsPropertyResult::Applied)
            faults.push_back(e.path + ": does not take back " + TrsIniData::EncodeValue(*value));
    }
    return faults;
}

} // namespace

TEST_F(SaverListsOnRealWindows, EveryListedPropertyHasAWidgetAndAnAdapter)
{
    const TrsPropSaver mainSaver(form.get(), kMainFormSaverSection, ZQ_MainFormSaverEntries());
    const std::set<std::string> mainAbsent{"CheckBoxPromptIdentifier",    "ComboBoxResizeSecondaryVideo",
                                           "ComboBoxTextOverlay",         "CheckBoxShowTextOverlayFormFrame",
                                           "ButtonTextOverlayBottomFont", "ButtonTextOverlayTopFont",
                                           "ComboBoxTextOverlayBottom",   "ComboBoxTextOverlayTop"};
    // Controls of the recording tab, the secondary display and the file notes
    // panel, which the main window does not have yet.
    const std::set<std::string> mainNotYetBuilt{"ComboBoxQuickIdentifier",      "ComboBoxPromptIdentifier",
                                                "CheckBoxShowSecondaryDisplay", "ComboBoxSecondaryMonitorId",
                                                "ComboBoxLiveIdentifier",       "ComboBoxTextOverlayProject",
                                                "PanelMediaFileNotes"};
    EXPECT_EQ(Faults(mainSaver, mainAbsent, mainNotYetBuilt), std::vector<std::string>{});

    const TrsPropSaver optionsSaver(OptionsForm, kOptionsFormSaverSection, ZQ_OptionsFormSaverEntries());
    std::set<std::string> optionsAbsent;
    const std::vector<std::string>& entries = ZQ_OptionsFormSaverEntries();
    for (size_t i = 172; i < entries.size(); ++i)
        optionsAbsent.insert(entries[i].substr(0, entries[i].find('.')));
    EXPECT_EQ(Faults(optionsSaver, optionsAbsent), std::vector<std::string>{});

    // The user properties are served by the dialog's own handlers.
    for (const TrsPropSaver::Entry& e : optionsSaver.Entries()) {
        if (!e.user)
            continue;
        QString value;
        EXPECT_TRUE(OptionsForm->rsPropSaverGetUserProperty(QString::fromStdString(e.keyName), value))
            << e.keyName;
    }
}

// Saving both windows, loading the text back into them and saving again gives
// the same file: every listed value survives the trip through the real widgets.
TEST_F(SaverListsOnRealWindows, SavedFileLoadsBackUnchanged)
{
    TrsStorage store;
    TrsPropSaver mainSaver(form.get(), kMainFormSaverSection, ZQ_MainFormSaverEntries());
    TrsPropSaver optionsSaver(OptionsForm, kOptionsFormSaverSection, ZQ_OptionsFormSaverEntries());
    for (TrsPropSaver* s : {&mainSaver, &optionsSaver})
        s->SetStorage(&store);
    ASSERT_TRUE(mainSaver.SaveValues());
    ASSERT_TRUE(optionsSaver.SaveValues());
    const std::string first = TrsIniData::WriteText(store);

    TrsStorage reread;
    TrsIniData::ReadText(reread, first);
    for (TrsPropSaver* s : {&mainSaver, &optionsSaver})
        s->SetStorage(&reread);
    ASSERT_TRUE(mainSaver.LoadValues());
    ASSERT_TRUE(optionsSaver.LoadValues());
    ASSERT_TRUE(mainSaver.SaveValues());
    ASSERT_TRUE(optionsSaver.SaveValues());
    EXPECT_EQ(TrsIniData::WriteText(reread), first);
}
