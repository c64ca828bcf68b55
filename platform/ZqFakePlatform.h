#pragma once

#include "platform/ZqPlatformServices.h"

#include <QStringList>

#include <vector>

// Fakes of the desktop services, for tests: they record what was asked of them.

class ZqFakeTrayIcon : public ZqTrayIcon {
    Q_OBJECT

public:
    struct Balloon {
        QString title;
        QString text;
        BalloonIcon icon;
        int timeoutSeconds;
    };
    bool available = true;
    bool visible = false;
    QString toolTip;
    std::vector<Balloon> balloons;

    bool isAvailable() const override { return available; }
    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(QMenu*) override {}
    void showBalloon(const QString& title, const QString& text, BalloonIcon icon, int timeoutSeconds) override
    {
        visible = true;
        balloons.push_back({title, text, icon, timeoutSeconds});
    }
    void doubleClick() { Q_EMIT doubleClicked(); }
};

class ZqFakeGlobalHotkeys : public ZqGlobalHotkeys {
    Q_OBJECT

public:
    std::vector<int> registered;
    std::vector<int> refused; // codes that add() refuses
    int clears = 0;

    bool add(int code) override;
    void clear() override
    {
        registered.clear();
        ++clears;
    }
    // Simulates a key press; true when a registered key matched.
    bool press(int code);
};

class ZqFakeAutostart : public ZqAutostart {
public:
    std::vector<std::pair<bool, QString>> calls;
    bool apply(bool on, const QString& programPath) override
    {
        calls.emplace_back(on, programPath);
        return true;
    }
};

class ZqFakeSoundPlayer : public ZqSoundPlayer {
public:
    QString file;
    int loads = 0;
    int plays = 0;
    void load(const QString& f) override
    {
        file = f;
        ++loads;
    }
    QString loadedFile() const override { return file; }
    bool play() override
    {
        ++plays;
        return !file.isEmpty();
    }
};

class ZqFakeBeeper : public ZqBeeper {
public:
    QStringList reasons;
    void beep(const QString& reason) override { reasons << reason; }
};

class ZqFakeMessageBoxes : public ZqMessageBoxes {
public:
    struct Box {
        Kind kind;
        QString title;
        QString text;
    };
    std::vector<Box> boxes;
    void show(QWidget*, Kind kind, const QString& title, const QString& text) override
    {
        boxes.push_back({kind, title, text});
    }
};

class ZqFakeDesktopOpener : public ZqDesktopOpener {
public:
    QStringList files;
    QStringList urls;
    // False: like a desktop without a handler for what is opened.
    bool succeeds = true;
    bool openFile(const QString& path) override
    {
        files << path;
        return succeeds;
    }
    bool openUrl(const QString& address) override
    {
        urls << address;
        return succeeds;
    }
};

class ZqFakeClock : public ZqClock {
public:
    qint64 now = 0;
    qint64 nowMs() const override { return now; }
};

// A fixed monitor list; monitorOf answers mainMonitor unless it is -1.
class ZqFakeScreens : public ZqScreens {
public:
    QList<QRect> rects{QRect(0, 0, 1920, 1080)};
    int mainMonitor = -1;
    QList<QRect> geometries() const override { return rects; }
    int monitorOf(const QWidget* widget) const override
    {
        return mainMonitor >= 0 ? mainMonitor : ZqScreens::monitorOf(widget);
    }
};

// All fakes at once, with typed pointers kept for the test to inspect. The
// services object takes ownership; the pointers stay valid while it lives.
struct ZqFakePlatform {
    ZqFakeTrayIcon* tray;
    ZqFakeGlobalHotkeys* hotkeys;
    ZqFakeAutostart* autostart;
    ZqFakeSoundPlayer* clickSound;
    ZqFakeSoundPlayer* captureSound;
    ZqFakeBeeper* beeper;
    ZqFakeMessageBoxes* messages;
    ZqFakeDesktopOpener* opener;
    ZqFakeClock* clock;
    ZqFakeScreens* screens;

    // Fills services with fakes and returns their typed pointers.
    static ZqFakePlatform install(ZqPlatformServices& services);
};
