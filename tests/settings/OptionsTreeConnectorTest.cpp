/*
 * Drives the connector that keeps an options tree and a page control in step, and checks which
 * page is active and which node is current afterwards. Control runs both ways: making a node
 * current shows the page whose caption or component name equals its text, and a page change
 * selects the matching node. Where a node has no page, the missing-node mode decides between doing
 * nothing, blanking, a special page, a child's page or an error message. The fixture fills tree
 * and pages before attaching them, since attaching expands the tree, hides the tabs and selects
 * the active page's node.
 */
#include "app/optionstree/TKvOptionsTree_Connector.h"
#include "app/optionstree/ZqPageControl.h"

#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Pages and tree shaped like the options dialog's, with the awkward cases added.
struct OptionsBrowser {
    // Owns tree and pages as its children. Members are destroyed in reverse order, so connector
    // goes before the widgets it is attached to.
    std::unique_ptr<QWidget> dialog = std::make_unique<QWidget>();
    QTreeWidget* tree = new QTreeWidget(dialog.get());
    ZqPageControl* pages = new ZqPageControl(dialog.get());
    TKvOptionsTree_Connector connector;
    QStringList messages;

    OptionsBrowser(TEnumKvTreeNodeMissingMode mode = tnmBlank, bool withMissingPage = true)
    {
        // Component name first, caption second. A node may name a page by either, and Dup is given
        // twice to show that the first page with a caption wins.
        const std::pair<const char*, const char*> pageList[] = {
            {"TabSheetGeneralInfo", "General Info"},
            {"TabSheetDefaultMissingNodePage", "Blank Parent Page"},
            {"TabSheetVideoAudio", "Video Device Settings"},
            {"TabSheetAudioDevice", "Audio Device Settings"},
            {"Internal_TabSheetSubjectWindow0", "Internal_TabSheetSubjectWindow0"},
            {"TabSheetLog", "Operation Log"},
            {"TabSheetDup1", "Dup"},
            {"TabSheetDup2", "Dup"},
            {"TabSheetHiddenThing", "Hidden thing"},
            {"TabSheetExtra", "Extra"},
        };
        for (const auto& [name, caption] : pageList) {
            auto* page = new QWidget;
            page->setObjectName(name);
            pages->AddPage(page, caption);
        }
        // General Info is inserted in front afterwards, so the top level ends up as General Info,
        // Hardware, Dup, TabSheetLog, Orphan.
        auto* hardware = new QTreeWidgetItem(tree, {"Hardware"});
        auto* nothing = new QTreeWidgetItem(hardware, {"Nothing here"});
        new QTreeWidgetItem(nothing, {"Audio Device Settings"});
        new QTreeWidgetItem(hardware, {"Video Device Settings"});
        tree->insertTopLevelItem(0, new QTreeWidgetItem({"General Info"}));
        new QTreeWidgetItem(tree, {"Dup"});
        new QTreeWidgetItem(tree, {"TabSheetLog"}); // names the page by its component name
        new QTreeWidgetItem(tree, {"Orphan"});
        // Starts closed, so that open nodes seen later are the connector's doing.
        tree->collapseAll();

        // The lambda captures this, so the fixture must stay where it was built. Handler, mode and
        // missing-node page are set before attaching, which already selects a node.
        connector.SetMessageHandler([this](const QString& text) { messages << text; });
        connector.SetNodeMissingMode(mode);
        if (withMissingPage)
            connector.Set_SpecialMissingNodeTabSheet(pages->FindPage("TabSheetDefaultMissingNodePage"));
        connector.Set_ExtTreeView(tree);
        connector.Set_ExtPageControl(pages);
    }

    QTreeWidgetItem* Node(const QString& text) const
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString Active() const
    {
        return pages->ActivePage() ? pages->ActivePage()->objectName() : QString("none");
    }
    QString Selected() const { return tree->currentItem() ? tree->currentItem()->text(0) : QString("none"); }
};

} // namespace

TEST(OptionsTreeConnector, ConnectingHidesTabsExpandsTreeAndSelectsTheActivePage)
{
    OptionsBrowser b;
    EXPECT_EQ(b.Active(), "TabSheetGeneralInfo");
    EXPECT_EQ(b.Selected(), "General Info");
    EXPECT_TRUE(b.Node("Hardware")->isExpanded());
    EXPECT_TRUE(b.Node("Nothing here")->isExpanded());
    // TabVisible is false even for the active page: hiding a tab does not stop its page from being
    // shown.
    for (int i = 0; i < b.pages->PageCount(); ++i)
        EXPECT_FALSE(b.pages->TabVisible(b.pages->Page(i)));
    EXPECT_EQ(b.connector.ComponentVersion(), "v1.05.01 - November 5, 2010");
}

TEST(OptionsTreeConnector, NodeToPageForEveryMissingNodeMode)
{
    const char* const err = "Internal OptionsTree Error: Cannot find and switch to PageControl TabSheet\r\n"
                            " with caption of \"Hardware\".";
    const char* const noChild =
        "Internal OptionsTree Error: Cannot find any captioned TabSheet matching\r\n"
        " a child node which was fallback when failure to find TabSheet with caption of "
        "\"Orphan\".";
    struct Case {
        TEnumKvTreeNodeMissingMode mode;
        const char* node;
        const char* page;     // active page afterwards
        const char* selected; // current node afterwards
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        // A node naming a page shows it in every mode.
        {tnmError, "Video Device Settings", "TabSheetVideoAudio", "Video Device Settings", nullptr},
        {tnmNothing, "TabSheetLog", "TabSheetLog", "TabSheetLog", nullptr},
        {tnmBlank, "Dup", "TabSheetDup1", "Dup", nullptr},
        {tnmNothing, "Hardware", "TabSheetGeneralInfo", "Hardware", nullptr},
        {tnmBlank, "Hardware", "none", "Hardware", nullptr},
        {tnmMissingNodeTabsheet, "Hardware", "TabSheetDefaultMissingNodePage", "Hardware", nullptr},
        // Depth first: the grandchild under "Nothing here" comes before the second child.
        {tnmChildShow, "Hardware", "TabSheetAudioDevice", "Hardware", nullptr},
        {tnmChildSwitch, "Hardware", "TabSheetAudioDevice", "Audio Device Settings", nullptr},
        {tnmError, "Hardware", "TabSheetGeneralInfo", "Hardware", err},
        {tnmChildShow, "Orphan", "TabSheetGeneralInfo", "Orphan", noChild},
        {tnmChildSwitch, "Orphan", "TabSheetGeneralInfo", "Orphan", noChild},
    };
    // A fresh fixture per row starts on General Info. Rows that expect TabSheetGeneralInfo
    // therefore mean the page was left alone, while none means no page is active. tnmChildShow and
    // tnmChildSwitch differ in the tree: both show the audio page for Hardware, but the second
    // also moves the current node down to Audio Device Settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " in mode " + std::to_string(c.mode));
        OptionsBrowser b(c.mode);
        b.tree->setCurrentItem(b.Node(c.node));
        EXPECT_EQ(b.Active(), c.page);
        EXPECT_EQ(b.Selected(), c.selected);
        EXPECT_EQ(b.messages, c.message ? QStringList{c.message} : QStringList{});
    }

    // The mode relies on a special page that was not set here, so the old page stays and the
    // message says what is missing.
    OptionsBrowser noPage(tnmMissingNodeTabsheet, false);
    noPage.tree->setCurrentItem(noPage.Node("Orphan"));
    EXPECT_EQ(noPage.Active(), "TabSheetGeneralInfo");
    EXPECT_EQ(noPage.messages,
              QStringList{"Internal OptionsTree Error: The Special MissingNode TabSheet was not specified\r\n"
                          "It was expected because of missing node property value.\r\n Node caption is "
                          "\"Orphan\"."});
}

TEST(OptionsTreeConnector, PageChangesSelectTheirNodeUnlessTheTreeIsHidden)
{
    OptionsBrowser b;
    std::vector<QString> changes;
    b.connector.Set_OnChangeEvent([&](QTreeWidgetItem* node) { changes.push_back(node->text(0)); });

    // The user picks a tab (tabs shown again for the plain layout).
    b.connector.SetCaptionVisibilities(true);
    EXPECT_EQ(b.Active(), "TabSheetGeneralInfo");
    // Goes through the tab bar as a click would, not through SetActivePage.
    b.pages->TabBar()->setCurrentIndex(b.pages->IndexOf(b.pages->FindPage("TabSheetLog")));
    EXPECT_EQ(b.Active(), "TabSheetLog");
    EXPECT_EQ(b.Selected(), "TabSheetLog");
    EXPECT_TRUE(changes.empty()); // selecting from the page side does not loop back

    // Makes the page active as well as selecting its node, which the hidden-tree check below
    // relies on.
    b.connector.OptionTree_PageControlChangeForce(b.pages->FindPage("TabSheetVideoAudio"));
    EXPECT_EQ(b.Selected(), "Video Device Settings");

    // A hidden tree cuts the link in both directions: choosing General Info leaves the video page
    // active, and activating the log page leaves General Info selected.
    b.tree->hide();
    b.tree->setCurrentItem(b.Node("General Info"));
    EXPECT_EQ(b.Active(), "TabSheetVideoAudio");
    b.pages->SetActivePage(b.pages->FindPage("TabSheetLog"));
    b.connector.UpdateTreeToMatchActivePage();
    EXPECT_EQ(b.Selected(), "General Info");
    EXPECT_EQ(changes.back(), "General Info"); // the chained handler still runs

    b.tree->show();
    b.connector.UpdateTreeToMatchActivePage();
    EXPECT_EQ(b.Selected(), "TabSheetLog");
}

TEST(OptionsTreeConnector, CreatesMissingNodesAndRemovesPages)
{
    OptionsBrowser b;
    b.connector.CreateMissingTreeNodesFromPageControl();
    // Only "Extra" lacks a node: the missing-node page, internal and hidden pages are skipped.
    ASSERT_EQ(b.tree->topLevelItemCount(), 6);
    // Five top-level nodes existed, so the new one is at index 5. The second Dup page counts as
    // served by the one Dup node, and the log page by the node bearing its component name.
    EXPECT_EQ(b.tree->topLevelItem(5)->text(0), "Extra");

    // Takes away the node, not the page: the rebuild below finds the page again and lists it.
    b.connector.RemoveTabAndNodeByTabSheet(b.pages->FindPage("TabSheetVideoAudio"));
    EXPECT_EQ(b.Node("Video Device Settings"), nullptr);

    // Rebuilding puts the captions at the top level in page order. Hardware and Orphan vanish from
    // there since no page has those captions, and the log node changes from TabSheetLog to
    // Operation Log.
    b.connector.ReCreateAllTreeNodesFromPageControl();
    QStringList top;
    for (int i = 0; i < b.tree->topLevelItemCount(); ++i)
        top << b.tree->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"General Info", "Video Device Settings", "Audio Device Settings",
                                "Operation Log", "Dup", "Extra"}));
}
