#include "app/subject/TMonitorList.h"

QStringList TMonitorList::Items(int componentCount, const QList<QRect>& screens, int mainMonitor,
                                bool allowOnPrimary)
{
    QStringList items;
    for (int i = 0; i < componentCount; ++i) {
        QString item = QStringLiteral("Monitor #") + QString::number(i + 1);
        if (screens.size() > componentCount && i < screens.size()) {
            const QRect& r = screens.at(i);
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
