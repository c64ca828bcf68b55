#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QStackedWidget;
class QTabBar;

// A stack of pages with an optional tab per page. Each page is a widget whose
// objectName is its component name and which carries a caption; every tab can
// be shown or hidden on its own, and the control may have no active page at
// all (the page area is then empty).
class ZqPageControl : public QWidget {
    Q_OBJECT
public:
    explicit ZqPageControl(QWidget* parent = nullptr);

    // Adds page at the end; the control takes ownership. Returns its index.
    int AddPage(QWidget* page, const QString& caption);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    QWidget* Page(int index) const;
    int IndexOf(const QWidget* page) const;
    // The first page whose objectName is name.
    QWidget* FindPage(const QString& name) const;

    QString Caption(const QWidget* page) const;
    void SetCaption(QWidget* page, const QString& caption);
    bool TabVisible(const QWidget* page) const;
    void SetTabVisible(QWidget* page, bool visible);

    // Nothing when no page is active.
    QWidget* ActivePage() const { return m_active; }
    // nullptr leaves no page active. Does not emit Change.
    void SetActivePage(QWidget* page);

    QTabBar* TabBar() const { return m_tabs; }

Q_SIGNALS:
    // The user switched pages with the tabs.
    void Change();

private:
    void SyncTabs();
    void OnTabChosen(int index);

    struct PageInfo {
        QPointer<QWidget> page;
        QString caption;
        bool tabVisible = true;
    };
    std::vector<PageInfo> m_pages;
    QPointer<QWidget> m_active;
    QTabBar* m_tabs;
    QStackedWidget* m_stack;
    QWidget* m_blank;
};
