/*
 * Keeps the program's name, version and web addresses in one shared object, whose texts stay empty
 * until Fill writes them, the forum address derived from the web page's.
 */
#include "app/ApplicationInfo.h"

#include "OrvantaVersion.h"

#include <QUrl>

ApplicationInfo& ApplicationInfo::Instance()
{
    static ApplicationInfo info;
    return info;
}

void ApplicationInfo::Fill()
{
    ApplicationInfo& info = Instance();
    info.Name = QStringLiteral("Orvanta");
    info.VersionText = QStringLiteral(ORVANTA_VERSION_TEXT);
    info.WebPage = QStringLiteral(ORVANTA_WEB_PAGE);
    info.ForumPage = QUrl(info.WebPage).resolved(QUrl(QStringLiteral("forum/"))).toString();
}
