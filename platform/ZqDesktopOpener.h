#pragma once

#include <QString>

// Opens a document, folder or web address with the desktop's default handler.
class ZqDesktopOpener {
public:
    virtual ~ZqDesktopOpener() = default;
    virtual bool openFile(const QString& path) = 0;
    virtual bool openUrl(const QString& address) = 0;
};

class ZqQtDesktopOpener : public ZqDesktopOpener {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QString& address) override;
};
