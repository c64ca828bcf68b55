#pragma once

#include "app/optionstree/ZqPageControl.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <utility>

enum TEnumKvTreeNodeMissingMode {
    tnmNothing,
    tnmBlank,
    tnmMissingNodeTabsheet,
    tnmChildShow,
    tnmChildSwitch,
    tnmError,
};

// Turns a tree and a page control into an options browser: selecting a node
// shows the page whose caption (or objectName) equals the node's text, and
// switching pages selects the page's node. The tree is meant to be the only
// navigation, so the page tabs are hidden when the controls are connected.
class TKvOptionsTree_Connector : public QObject {
    Q_OBJECT
public:
    explicit TKvOptionsTree_Connector(QObject* parent = nullptr);

    void Set_ExtTreeView(QTreeWidget* tree);
    QTreeWidget* ExtTreeView() const { return m_tree; }
    void Set_ExtPageControl(ZqPageControl* pages);
    ZqPageControl* ExtPageControl() const { return m_pages; }
    void SetNodeMissingMode(TEnumKvTreeNodeMissingMode mode) { m_mode = mode; }
    TEnumKvTreeNodeMissingMode NodeMissingMode() const { return m_mode; }
    void SetAutoTweakApperance(bool on) { m_autoTweak = on; }
    bool AutoTweakApperance() const { return m_autoTweak; }
    void Set_SpecialMissingNodeTabSheet(QWidget* page) { m_missingNodePage = page; }
    QWidget* MissingNodeTabSheet() const { return m_missingNodePage; }
    // Called after the connector has handled a change of the tree's current node.
    void Set_OnChangeEvent(std::function<void(QTreeWidgetItem*)> handler) { m_onChange = std::move(handler); }
    QString ComponentVersion() const { return QStringLiteral("v1.05.01 - November 5, 2010"); }

    // Shows the error texts; by default a plain message box with an OK button.
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }

    void UpdateTreeToMatchActivePage();
    void OptionTree_PageControlChangeForce(QWidget* page);
    void SetCaptionVisibilities(bool visible);
    void CreateMissingTreeNodesFromPageControl();
    void ReCreateAllTreeNodesFromPageControl();
    void RemoveTabAndNodeByTabSheet(QWidget* page);

    QWidget* FindNamedTabSheet(const QString& text) const;
    QTreeWidgetItem* FindTreeNodeForTabSheet(QWidget* page) const;
    // The page a node names, else the first descendant (depth-first) naming
    // one, with that descendant; {nullptr, nullptr} when none.
    std::pair<QWidget*, QTreeWidgetItem*> FindChildNodeNamingPage(QTreeWidgetItem* node) const;

    void OptionTree_TreeViewChange(QTreeWidgetItem* node);
    void OptionTree_PageControlChange();
    void DoOnTreeNodeChange(QTreeWidgetItem* node);

private:
    bool NodeMatchesPage(const QTreeWidgetItem* node, const QWidget* page) const;
    void TweakTreeControlNodes();
    void TweakPageControlPages();
    void ShowMessage(const QString& text);

    QPointer<QTreeWidget> m_tree;
    QPointer<ZqPageControl> m_pages;
    QPointer<QWidget> m_missingNodePage;
    TEnumKvTreeNodeMissingMode m_mode = tnmError;
    bool m_autoTweak = true;
    bool m_busy = false;
    std::function<void(QTreeWidgetItem*)> m_onChange;
    std::function<void(const QString&)> m_message;
    QMetaObject::Connection m_treeConnection;
    QMetaObject::Connection m_pageConnection;
};
