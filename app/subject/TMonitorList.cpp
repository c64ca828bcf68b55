/*
 * Builds the rows of the monitor list and picks a default monitor. Indexes count from 0
 * throughout, while the texts show them from 1. Rows extends what Items returns, so that a row's
 * index stays equal to its monitor number.
 */
#include "app/subject/TMonitorList.h"

QStringList TMonitorList::Items(int componentCount, const QList<QRect>& screens, int mainMonitor,
                                bool allowOnPrimary)
{
    QStringList items;
    for (int i = 0; i < componentCount; ++i) {
        QString item = QStringLiteral("Monitor #") + QString::number(i + 1);
        if (screens.size() > componentCount && i < screens.size()) {
            const QRect& r = screens.at(i);
            // Left plus width is printed because QRect::right() is one less: a screen 1920 wide at
            // 0 ends at 1920, not 1919.
            item += QStringLiteral("(%1,%2-%3,%4)")
                        .arg(r.left())
                        .arg(r.top())
                        .arg(r.left() + r.width())
                        .arg(r.top() + r.height());
        }
        if (i == mainMonitor)
            item += allowOnPrimary ? QStringLiteral(" - On top of (hide) Main Application monitor")
                                   : QStringLiteral(" - Application monitor (fullscreen disabled)");
        items << item;
    }
    return items;
}

QList<TMonitorList::Row> TMonitorList::Rows(int componentCount, const QList<QRect>& screens, int mainMonitor,
                                            bool allowOnPrimary, int chosen)
{
    // The list was designed for 16 monitors; a stored number beyond is no choice.
    constexpr int kMaxMonitors = 16;
    QList<Row> rows;
    for (const QString& text : Items(componentCount, screens, mainMonitor, allowOnPrimary))
        rows.append({text, true, true});
    if (chosen >= kMaxMonitors)
        return rows;
    // With two monitors and chosen 3, row 2 is added hidden and row 3 is shown as "Monitor #4 -
    // not connected". A negative or connected choice adds nothing.
    for (int i = static_cast<int>(rows.size()); i <= chosen; ++i)
        rows.append({QStringLiteral("Monitor #%1 - not connected").arg(i + 1), i == chosen, false});
    return rows;
}

int TMonitorList::FirstChoice(int count, int mainMonitor)
{
    for (int i = 0; i < count; ++i)
        if (i != mainMonitor)
            return i;
    return count > 0 ? 0 : -1;
}
