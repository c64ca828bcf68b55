#include "app/optionstree/TKvOptionsTree_Connector.h"
#include "app/settings/TrsIniData.h"
#include "app/settings/TrsPropSaver.h"
#include "app/settings/TrsPropertyAdapters.h"
#include "app/settings/TrsSaverLists.h"
#include "tests/support/RealMainWindowTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSplitter>
#include <QTreeWidget>

#include <set>

using orvanta::test::TempDir;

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
    EXPECT_EQ(Faults(mainSaver, mainAbsent), std::vector<std::string>{});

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

// Creating the missing nodes on the real dialog adds none for its internal page
// or its missing-node page, even when neither has a node beforehand.
TEST_F(SaverListsOnRealWindows, OptionsTreeGetsNoNodeForInternalOrMissingNodePages)
{
    TKvOptionsTree_Connector* connector = OptionsForm->KvOptionsTree_Connector;
    QTreeWidget* tree = OptionsForm->OptionTreeTreeView;
    std::vector<QWidget*> skipped;
    for (const char* name : {"Internal_TabSheetSubjectWindow0", "TabSheetDefaultMissingNodePage"}) {
        QWidget* page = OptionsForm->OptionTreePageControl->FindPage(name);
        ASSERT_NE(page, nullptr) << name;
        delete connector->FindTreeNodeForTabSheet(page);
        skipped.push_back(page);
    }
    const int before = tree->topLevelItemCount();
    connector->CreateMissingTreeNodesFromPageControl();
    QStringList added;
    for (int i = before; i < tree->topLevelItemCount(); ++i)
        added << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(added, QStringList{});
    for (QWidget* page : skipped)
        EXPECT_EQ(connector->FindTreeNodeForTabSheet(page), nullptr) << page->objectName().toStdString();
}

// A settings file of the Windows program loads into the real windows and is
// written back with the same values; its stale and foreign keys stay or go as
// the lists say.
TEST_F(SaverListsOnRealWindows, WindowsSettingsFileSurvivesTheRealWindows)
{
    const std::string windowsFile =
        TempDir::read(std::string(ORVANTA_TEST_SOURCE_DIR) + "/tests/settings/data/windows-settings.ini");
    ASSERT_FALSE(windowsFile.empty());
    TrsStorage original;
    TrsIniData::ReadText(original, windowsFile);
    TrsStorage store = original;
    TrsPropSaver mainSaver(form.get(), kMainFormSaverSection, ZQ_MainFormSaverEntries());
    TrsPropSaver optionsSaver(OptionsForm, kOptionsFormSaverSection, ZQ_OptionsFormSaverEntries());
    optionsSaver.SetUserPropertyHandlers(
        [](const std::string& name) -> std::optional<std::string> {
            QString value;
            if (!OptionsForm->rsPropSaverGetUserProperty(QString::fromStdString(name), value))
                return std::nullopt;
            return value.toStdString();
        },
        [](const std::string& name, const std::string& value) {
            OptionsForm->rsPropSaverSetUserProperty(QString::fromStdString(name),
                                                    QString::fromStdString(value));
        });
    for (TrsPropSaver* s : {&mainSaver, &optionsSaver}) {
        s->SetStorage(&store);
        ASSERT_TRUE(s->LoadValues());
    }
    for (TrsPropSaver* s : {&mainSaver, &optionsSaver})
        ASSERT_TRUE(s->SaveValues());

    std::vector<std::string> changed;
    for (const char* section : {kMainFormSaverSection, kOptionsFormSaverSection}) {
        for (const std::string& key : original.KeyNames(section)) {
            const TrsValue* before = original.Find(section, key);
            const TrsValue* after = store.Find(section, key);
            const std::string shownBefore = TrsIniData::EncodeValue(*before);
            const std::string shownAfter = after ? TrsIniData::EncodeValue(*after) : "<removed>";
            if (key != "FormPlacement" && shownBefore != shownAfter)
                changed.push_back(key + ": " + shownBefore + " -> " + shownAfter);
        }
    }
    // The dialog no longer has the stretch box; every other value comes back as
    // it was, the prompt identifier's index too although its list is empty.
    EXPECT_EQ(changed, std::vector<std::string>{"CheckBox_VideoStretch.Checked: \"True\" -> <removed>"});
    EXPECT_EQ(store.ReadInteger("Unknown Plugin", "Setting"), 42);

    // The split loaded before the window was first shown holds once it is.
    form->ShowAtStart();
    QApplication::processEvents();
    EXPECT_EQ(form->findChild<QSplitter*>("acSplitterPanelMain")->sizes().value(0), 250);
}
