#include "app/ApplicationInfo.h"

#include "OrvantaVersion.h"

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
    info.WebPage = QStringLiteral("https://orvanta.example.org/");
    info.ForumPage = QStringLiteral("https://orvanta.example.org/forum/");
}
