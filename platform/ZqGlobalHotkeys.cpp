/*
 * Turns stored hot-key codes into key grabs on the X11 root window and reports presses of them
 * through pressed(). add() translates a code to a keycode and modifier mask, registers with the
 * process-wide ZqHotkeyGrabTable and asks the X server for the grab if it is the first holder.
 * Presses come back through the native event filter to handleKeyPress(), which looks them up in
 * m_grabs. clear() undoes both the table entries and the server grabs. Without ORVANTA_HAVE_X11,
 * add() refuses and nothing is grabbed.
 */
#include "platform/ZqGlobalHotkeys.h"

#include "platform/ZqHotkeyCode.h"
#include "platform/ZqHotkeyGrabTable.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLoggingCategory>

#if defined(ORVANTA_HAVE_X11)
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#endif

Q_LOGGING_CATEGORY(lcHotkeys, "orvanta.hotkeys")

namespace {

#if defined(ORVANTA_HAVE_X11)
constexpr unsigned kShiftMask = XCB_MOD_MASK_SHIFT;
constexpr unsigned kControlMask = XCB_MOD_MASK_CONTROL;
constexpr unsigned kAltMask = XCB_MOD_MASK_1;
constexpr unsigned kLockMask = XCB_MOD_MASK_LOCK;
constexpr unsigned kNumLockMask = XCB_MOD_MASK_2;
// A grab must hold whatever the lock keys are, so each key is grabbed four times.
constexpr unsigned kLockVariants[] = {0, kLockMask, kNumLockMask, kLockMask | kNumLockMask};

struct X11 {
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

// Gives the application's own X connection, or a result with null pointers when Qt does not run on
// xcb, so callers must test the pointers before using root.
X11 x11()
{
    X11 result;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return result;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!native)
        return result;
    result.display = native->display();
    result.connection = native->connection();
    if (result.display)
        result.root = static_cast<xcb_window_t>(DefaultRootWindow(result.display));
    return result;
}
#endif

} // namespace

class ZqX11GlobalHotkeys::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(ZqX11GlobalHotkeys* owner) : m_owner(owner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
#if defined(ORVANTA_HAVE_X11)
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit of response_type marks events sent by another client, so it is masked off
        // before the type is compared.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // True ends Qt's handling of the event; false lets it go on to other filters, such as that
        // of another manager sharing the key.
        return m_owner->handleKeyPress(key->detail, key->state);
#else
        Q_UNUSED(eventType);
        Q_UNUSED(message);
        return false;
#endif
    }

private:
    ZqX11GlobalHotkeys* m_owner;
};

ZqX11GlobalHotkeys::ZqX11GlobalHotkeys(QObject* parent) : ZqGlobalHotkeys(parent)
{
}

ZqX11GlobalHotkeys::~ZqX11GlobalHotkeys()
{
    // Must come first: the shared table holds this object's bare address and would go on naming it
    // as a receiver.
    clear();
    if (m_filter) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(m_filter);
        delete m_filter;
    }
}

// Example: 0x6041 is Ctrl+Shift+A. The low byte 0x41 gives keysym 0x61, the flags give mask 1 | 4
// = 5, and the grabs are made for masks 5, 7, 21 and 23.
bool ZqX11GlobalHotkeys::add(int code)
{
    if (code == 0)
        return false;
#if defined(ORVANTA_HAVE_X11)
    const X11 x = x11();
    if (!x.connection || !x.display) {
        // Static, so the message appears once per process, not once per key or manager.
        static bool told = false;
        if (!told)
            qCInfo(lcHotkeys) << "global hot keys need an X11 session; none registered on"
                              << QGuiApplication::platformName();
        told = true;
        return false;
    }
    const unsigned long keysym = ZQ_HotkeyKeysym(code);
    // XKeysymToKeycode gives 0 when the current keyboard layout has no such key.
    const unsigned keycode = keysym ? XKeysymToKeycode(x.display, keysym) : 0;
    if (keycode == 0) {
        qCInfo(lcHotkeys) << "no key on this keyboard for hot key" << code;
        return false;
    }
    unsigned mods = 0;
    if (code & ShiftFlag)
        mods |= kShiftMask;
    if (code & CtrlFlag)
        mods |= kControlMask;
    if (code & AltFlag)
        mods |= kAltMask;
    // Another manager of this process may hold the grab already; the X server
    // keeps one grab per key, so it is shared and counted.
    if (ZqHotkeyGrabTable::shared().acquire({keycode, mods}, this)) {
        int done = 0;
        bool ok = true;
        for (unsigned variant : kLockVariants) {
            xcb_void_cookie_t cookie = xcb_grab_key_checked(
                x.connection, 1, x.root, static_cast<uint16_t>(mods | variant),
                static_cast<xcb_keycode_t>(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // The check waits for the server's answer to this request; an error means the grab was
            // refused, and the error object must be freed here.
            if (xcb_generic_error_t* error = xcb_request_check(x.connection, cookie)) {
                free(error);
                ok = false;
                break;
            }
            ++done;
        }
        if (!ok) {
            // Only the first done variants were grabbed, in kLockVariants order, so exactly those
            // are given back.
            for (int i = 0; i < done; ++i)
                xcb_ungrab_key(x.connection, static_cast<xcb_keycode_t>(keycode), x.root,
                               static_cast<uint16_t>(mods | kLockVariants[i]));
            xcb_flush(x.connection);
            // Without this the table would still list a holder, and a later add() of the key would
            // skip the grab and report success.
            ZqHotkeyGrabTable::shared().release({keycode, mods}, this);
            qCInfo(lcHotkeys) << "hot key" << code << "is taken by another program";
            return false;
        }
    }
    // Installed with the first key that succeeds and kept through clear(), so later calls do not
    // install it twice.
    if (!m_filter) {
        m_filter = new Filter(this);
        QCoreApplication::instance()->installNativeEventFilter(m_filter);
    }
    m_grabs.push_back({code, keycode, mods});
    return true;
#else
    qCInfo(lcHotkeys) << "built without X11: global hot keys are not available";
    return false;
#endif
}

void ZqX11GlobalHotkeys::clear()
{
#if defined(ORVANTA_HAVE_X11)
    if (!m_grabs.empty()) {
        const X11 x = x11();
        if (x.connection) {
            for (const Grab& grab : m_grabs) {
                // False means another holder still needs the key, so the server grab stays.
                if (!ZqHotkeyGrabTable::shared().release({grab.keycode, grab.modifiers}, this))
                    continue;
                for (unsigned variant : kLockVariants)
                    xcb_ungrab_key(x.connection, static_cast<xcb_keycode_t>(grab.keycode), x.root,
                                   static_cast<uint16_t>(grab.modifiers | variant));
            }
            // Ungrab requests have no reply and could otherwise sit in the output buffer.
            xcb_flush(x.connection);
        } else {
            // With no connection there is nothing to ungrab, but the table must still forget this
            // object.
            for (const Grab& grab : m_grabs)
                ZqHotkeyGrabTable::shared().release({grab.keycode, grab.modifiers}, this);
        }
    }
#endif
    m_grabs.clear();
}

bool ZqX11GlobalHotkeys::handleKeyPress(unsigned keycode, unsigned modifiers)
{
#if defined(ORVANTA_HAVE_X11)
    // Drops Caps Lock, Num Lock and button bits: a state of 0x15 (Shift, Control, Num Lock)
    // becomes 5, the mask that add() stored.
    const unsigned relevant = modifiers & (kShiftMask | kControlMask | kAltMask);
    for (const Grab& grab : m_grabs)
        if (grab.keycode == keycode && grab.modifiers == relevant) {
            // A shared key goes to its first holder; the others let it pass.
            if (ZqHotkeyGrabTable::shared().receiver({keycode, relevant}) != this)
                return false;
            // The return follows at once, so a slot that calls clear() does not upset the loop
            // over m_grabs.
            Q_EMIT pressed(grab.code);
            return true;
        }
#else
    Q_UNUSED(keycode);
    Q_UNUSED(modifiers);
#endif
    return false;
}
