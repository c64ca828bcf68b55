/*
 * Keeps a tab bar and a widget stack showing the same page. Entry i of m_pages is tab i, while the
 * stack holds the blank page first and is therefore addressed by widget, not by index. Adding a
 * page, hiding a tab or switching the active page ends in SyncTabs, which updates the bar with its
 * signals blocked; a tab chosen on the bar goes through OnTabChosen, which emits Change.
 */
#include "app/optionstree/ZqPageControl.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

ZqPageControl::ZqPageControl(QWidget* parent)
    : QWidget(parent), m_tabs(new QTabBar(this)), m_stack(new QStackedWidget(this)), m_blank(new QWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_stack->addWidget(m_blank);
    // tabBarClicked also covers a click on the tab the bar already shows as
    // current, which happens after "no active page".
    connect(m_tabs, &QTabBar::tabBarClicked, this, &ZqPageControl::OnTabChosen);
    // One click can raise both signals; the second finds the page already active and OnTabChosen
    // drops it.
    connect(m_tabs, &QTabBar::currentChanged, this, &ZqPageControl::OnTabChosen);
    SyncTabs();
}

int ZqPageControl::AddPage(QWidget* page, const QString& caption)
{
    m_pages.push_back({page, caption, true});
    m_stack->addWidget(page);
    {
        // The first tab becomes current at once, which would otherwise reach OnTabChosen and emit
        // Change for a page the user did not pick.
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab(caption);
    }
    if (!m_active && m_pages.size() == 1)
        SetActivePage(page);
    SyncTabs();
    return PageCount() - 1;
}

QWidget* ZqPageControl::Page(int index) const
{
    return (index >= 0 && index < PageCount()) ? m_pages[static_cast<size_t>(index)].page.data() : nullptr;
}

int ZqPageControl::IndexOf(const QWidget* page) const
{
    // The test of page matters because the entry of a destroyed page is null too and would match a
    // null argument.
    for (size_t i = 0; page && i < m_pages.size(); ++i) {
        if (m_pages[i].page == page)
            return static_cast<int>(i);
    }
    return -1;
}

QWidget* ZqPageControl::FindPage(const QString& name) const
{
    for (const PageInfo& p : m_pages) {
        if (p.page && p.page->objectName() == name)
            return p.page;
    }
    return nullptr;
}

QString ZqPageControl::Caption(const QWidget* page) const
{
    const int i = IndexOf(page);
    return i < 0 ? QString() : m_pages[static_cast<size_t>(i)].caption;
}

void ZqPageControl::SetCaption(QWidget* page, const QString& caption)
{
    const int i = IndexOf(page);
    if (i < 0)
        return;
    m_pages[static_cast<size_t>(i)].caption = caption;
    const QSignalBlocker block(m_tabs);
    m_tabs->setTabText(i, caption);
}

bool ZqPageControl::TabVisible(const QWidget* page) const
{
    const int i = IndexOf(page);
    return i >= 0 && m_pages[static_cast<size_t>(i)].tabVisible;
}

void ZqPageControl::SetTabVisible(QWidget* page, bool visible)
{
    const int i = IndexOf(page);
    if (i < 0)
        return;
    m_pages[static_cast<size_t>(i)].tabVisible = visible;
    SyncTabs();
}

void ZqPageControl::SetActivePage(QWidget* page)
{
    // A widget that was not added is ignored; null passes on and brings up m_blank.
    if (page && IndexOf(page) < 0)
        return;
    m_active = page;
    m_stack->setCurrentWidget(page ? page : m_blank);
    SyncTabs();
}

void ZqPageControl::SyncTabs()
{
    // Hiding the current tab makes QTabBar pick another one; keep it quiet and
    // put the bar back on the active page.
    const QSignalBlocker block(m_tabs);
    bool anyVisible = false;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        m_tabs->setTabVisible(static_cast<int>(i), m_pages[i].tabVisible);
        anyVisible = anyVisible || m_pages[i].tabVisible;
    }
    const int active = IndexOf(m_active);
    if (active >= 0 && m_pages[static_cast<size_t>(active)].tabVisible)
        m_tabs->setCurrentIndex(active);
    m_tabs->setVisible(anyVisible);
}

void ZqPageControl::OnTabChosen(int index)
{
    // Page gives null for an index out of range, such as the -1 of an empty bar, so m_pages is
    // indexed only after that test.
    QWidget* page = Page(index);
    if (!page || page == m_active || !m_pages[static_cast<size_t>(index)].tabVisible)
        return;
    SetActivePage(page);
    Q_EMIT Change();
}
