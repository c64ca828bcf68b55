/*
 * Couples a tree and a page control by text: a change of the tree's current node looks up a page,
 * and a change of page looks up a node. Both handlers set m_busy while they work, so the signal
 * caused by moving the other control is ignored instead of coming back. The controls may be given
 * in either order, since the lookups wait until both are set. When a node names no page,
 * DoOnTreeNodeChange falls back on the missing-node mode.
 */
#include "app/optionstree/TKvOptionsTree_Connector.h"

#include "app/optionstree/ZqPageControl.h"

#include <QMessageBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

TKvOptionsTree_Connector::TKvOptionsTree_Connector(QObject* parent) : QObject(parent)
{
}

void TKvOptionsTree_Connector::ShowMessage(const QString& text)
{
    if (m_message) {
        m_message(text);
        return;
    }
    QWidget* parent = m_tree ? m_tree->window() : nullptr;
    QMessageBox box(QMessageBox::NoIcon, parent ? parent->windowTitle() : QString(), text, QMessageBox::Ok,
                    parent);
    // A node caption can be part of the text, and Qt's default format would render one that looks
    // like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    // The box runs its own event loop until closed. When the call came through
    // OptionTree_TreeViewChange, m_busy stays set for that time, so neither control follows the
    // other.
    box.exec();
}

bool TKvOptionsTree_Connector::NodeMatchesPage(const QTreeWidgetItem* node, const QWidget* page) const
{
    if (!node || !page || !m_pages)
        return false;
    const QString text = node->text(0);
    return text == m_pages->Caption(page) || text == page->objectName();
}

void TKvOptionsTree_Connector::Set_ExtTreeView(QTreeWidget* tree)
{
    if (m_tree)
        disconnect(m_treeConnection);
    m_tree = tree;
    if (!tree)
        return;
    if (m_autoTweak)
        TweakTreeControlNodes();
    m_treeConnection =
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OptionTree_TreeViewChange(current); });
    // Picks the node of the page already showing. m_busy is set meanwhile, so m_onChange is not
    // called for this first selection.
    OptionTree_PageControlChange();
}

void TKvOptionsTree_Connector::Set_ExtPageControl(ZqPageControl* pages)
{
    if (m_pages)
        disconnect(m_pageConnection);
    m_pages = pages;
    if (!pages)
        return;
    if (m_autoTweak)
        TweakPageControlPages();
    // Hooked also without the tweak: visible tabs are exactly when it matters.
    m_pageConnection =
        connect(pages, &ZqPageControl::Change, this, &TKvOptionsTree_Connector::OptionTree_PageControlChange);
    OptionTree_PageControlChange();
}

void TKvOptionsTree_Connector::TweakTreeControlNodes()
{
    m_tree->expandAll();
    // Keep the selection visible while the tree has no focus.
    QPalette pal = m_tree->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    m_tree->setPalette(pal);
}

// Hiding a tab does not make its page unreachable: SetActivePage still shows it, which is how the
// tree opens pages. Needs m_pages to be set.
void TKvOptionsTree_Connector::TweakPageControlPages()
{
    QWidget* active = m_pages->ActivePage();
    for (int i = 0; i < m_pages->PageCount(); ++i)
        m_pages->SetTabVisible(m_pages->Page(i), false);
    m_pages->SetActivePage(active);
}

// Sets all tabs alike, so true also brings back a tab that RemoveTabAndNodeByTabSheet has hidden.
void TKvOptionsTree_Connector::SetCaptionVisibilities(bool visible)
{
    if (!m_pages)
        return;
    QWidget* active = m_pages->ActivePage();
    for (int i = 0; i < m_pages->PageCount(); ++i)
        m_pages->SetTabVisible(m_pages->Page(i), visible);
    m_pages->SetActivePage(active);
}

// For use after code has called SetActivePage, which emits no Change and so leaves the tree on its
// old node.
void TKvOptionsTree_Connector::UpdateTreeToMatchActivePage()
{
    OptionTree_PageControlChange();
}

// Unlike OptionTree_PageControlChange, this neither checks m_busy nor minds a hidden tree. A new
// current node is therefore handled like a user's choice, m_onChange included, unless a change is
// already being handled.
void TKvOptionsTree_Connector::OptionTree_PageControlChangeForce(QWidget* page)
{
    if (!m_tree || !m_pages || !page)
        return;
    m_pages->SetActivePage(page);
    if (QTreeWidgetItem* node = FindTreeNodeForTabSheet(page))
        m_tree->setCurrentItem(node);
}

QWidget* TKvOptionsTree_Connector::FindNamedTabSheet(const QString& text) const
{
    if (!m_pages)
        return nullptr;
    // Caption and objectName are tried page by page, so an earlier page matching by objectName
    // wins over a later one matching by caption.
    for (int i = 0; i < m_pages->PageCount(); ++i) {
        QWidget* page = m_pages->Page(i);
        if (page && (m_pages->Caption(page) == text || page->objectName() == text))
            return page;
    }
    return nullptr;
}

QTreeWidgetItem* TKvOptionsTree_Connector::FindTreeNodeForTabSheet(QWidget* page) const
{
    if (!m_tree || !page)
        return nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (NodeMatchesPage(*it, page))
            return *it;
    }
    return nullptr;
}

std::pair<QWidget*, QTreeWidgetItem*>
TKvOptionsTree_Connector::FindChildNodeNamingPage(QTreeWidgetItem* node) const
{
    if (!node)
        return {nullptr, nullptr};
    if (QWidget* page = FindNamedTabSheet(node->text(0)))
        return {page, node};
    // Say A names no page and has the children B and D, with C under B. If C and D both name
    // pages, C is the result, because B's subtree is searched before D.
    for (int i = 0; i < node->childCount(); ++i) {
        const auto found = FindChildNodeNamingPage(node->child(i));
        if (found.first)
            return found;
    }
    return {nullptr, nullptr};
}

void TKvOptionsTree_Connector::OptionTree_TreeViewChange(QTreeWidgetItem* node)
{
    if (m_busy)
        return;
    m_busy = true;
    // isHidden ignores the visibility of parents, so the tree of a dialog not yet shown is still
    // followed.
    if (m_tree && m_pages && !m_tree->isHidden())
        DoOnTreeNodeChange(node);
    // Runs even when no page was switched, and still under m_busy: a handler that selects another
    // node gets no follow-up from the connector. node is null when the tree has lost its current
    // item.
    if (m_onChange)
        m_onChange(node);
    m_busy = false;
}

void TKvOptionsTree_Connector::OptionTree_PageControlChange()
{
    if (m_busy)
        return;
    m_busy = true;
    if (m_tree && m_pages && !m_tree->isHidden() && m_pages->ActivePage()) {
        if (QTreeWidgetItem* node = FindTreeNodeForTabSheet(m_pages->ActivePage()))
            m_tree->setCurrentItem(node);
    }
    m_busy = false;
}

void TKvOptionsTree_Connector::DoOnTreeNodeChange(QTreeWidgetItem* node)
{
    if (!node || !m_pages)
        return;
    const QString quoted = QLatin1Char('"') + node->text(0) + QStringLiteral("\".");
    if (QWidget* page = FindNamedTabSheet(node->text(0))) {
        m_pages->SetActivePage(page);
        return;
    }
    switch (m_mode) {
    case tnmNothing:
        break;
    case tnmBlank:
        m_pages->SetActivePage(nullptr);
        break;
    case tnmMissingNodeTabsheet:
        if (m_missingNodePage)
            m_pages->SetActivePage(m_missingNodePage);
        else
            ShowMessage(
                QStringLiteral(
                    "Internal OptionsTree Error: The Special MissingNode TabSheet was not specified\r\n"
                    "It was expected because of missing node property value.\r\n Node caption is ") +
                quoted);
        break;
    case tnmChildShow:
    case tnmChildSwitch: {
        const auto [page, child] = FindChildNodeNamingPage(node);
        if (!page) {
            ShowMessage(
                QStringLiteral(
                    "Internal OptionsTree Error: Cannot find any captioned TabSheet matching\r\n"
                    " a child node which was fallback when failure to find TabSheet with caption of ") +
                quoted);
            break;
        }
        m_pages->SetActivePage(page);
        // tnmChildShow leaves the selection on the chosen node, while tnmChildSwitch moves it to
        // the descendant whose page is shown.
        if (m_mode == tnmChildSwitch && m_tree)
            m_tree->setCurrentItem(child);
        break;
    }
    case tnmError:
        ShowMessage(
            QStringLiteral("Internal OptionsTree Error: Cannot find and switch to PageControl TabSheet\r\n"
                           " with caption of ") +
            quoted);
        break;
    }
}

void TKvOptionsTree_Connector::CreateMissingTreeNodesFromPageControl()
{
    if (!m_tree || !m_pages)
        return;
    for (int i = 0; i < m_pages->PageCount(); ++i) {
        QWidget* page = m_pages->Page(i);
        // Nodes added earlier in this loop are found too, so two pages with the same caption get
        // one node between them.
        if (!page || page == m_missingNodePage || FindTreeNodeForTabSheet(page))
            continue;
        const QString name = page->objectName().toLower();
        if (name.contains(QLatin1String("internal")) || name.contains(QLatin1String("hidden")))
            continue;
        m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{m_pages->Caption(page)}));
    }
}

void TKvOptionsTree_Connector::ReCreateAllTreeNodesFromPageControl()
{
    if (!m_tree || !m_pages)
        return;
    // Any nesting of the old nodes is lost; the new ones are all top level, in page order.
    m_tree->clear();
    CreateMissingTreeNodesFromPageControl();
}

void TKvOptionsTree_Connector::RemoveTabAndNodeByTabSheet(QWidget* page)
{
    if (!m_tree || !m_pages || !page)
        return;
    m_pages->SetTabVisible(page, false);
    // Deleting an item takes it out of the tree together with its children, and deleting a null
    // result does nothing. The page itself stays in the page control.
    delete FindTreeNodeForTabSheet(page);
}
