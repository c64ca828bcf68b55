#pragma once

#include <QObject>

#include <vector>

// System-wide hot keys. A code is a key code with the flags below, the form the
// settings files store: 0 means none.
class ZqGlobalHotkeys : public QObject {
    Q_OBJECT

public:
    static constexpr int ShiftFlag = 0x2000;
    static constexpr int CtrlFlag = 0x4000;
    static constexpr int AltFlag = 0x8000;
    static constexpr int KeyMask = 0x00FF;

    using QObject::QObject;
    ~ZqGlobalHotkeys() override = default;

    // False when the system refuses the key (taken elsewhere, or no way to grab it).
    virtual bool add(int code) = 0;
    virtual void clear() = 0;

Q_SIGNALS:
    void pressed(int code);
};

// The real hot keys: key grabs on the X11 root window; on other platforms
// (Wayland, offscreen) every add is refused and logged once.
class ZqX11GlobalHotkeys : public ZqGlobalHotkeys {
    Q_OBJECT

public:
    explicit ZqX11GlobalHotkeys(QObject* parent = nullptr);
    ~ZqX11GlobalHotkeys() override;

    bool add(int code) override;
    void clear() override;

    // Delivers a key press seen by the native event filter.
    bool handleKeyPress(unsigned keycode, unsigned modifiers);

private:
    struct Grab {
        int code;
        unsigned keycode;
        unsigned modifiers;
    };
    std::vector<Grab> m_grabs;
    class Filter;
    Filter* m_filter = nullptr;
};
