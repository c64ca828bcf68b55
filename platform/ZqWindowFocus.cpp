#include "platform/ZqWindowFocus.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(ORVANTA_HAVE_X11)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

#if defined(ORVANTA_HAVE_X11)
// True when a window manager announces itself on the root of window's screen.
bool ScreenHasWindowManager(xcb_connection_t* c, xcb_window_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return true;
    const xcb_window_t root = tree->root;
    std::free(tree);
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
    if (!atom)
        return true;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!property)
        return false;
    const bool announced = xcb_get_property_value_length(property) >= 4 &&
                           *static_cast<const xcb_window_t*>(xcb_get_property_value(property)) != XCB_NONE;
    std::free(property);
    return announced;
}
#endif

} // namespace

void ZQ_TakeKeyboardFocus(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
#if defined(ORVANTA_HAVE_X11)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = native ? native->connection() : nullptr;
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (ScreenHasWindowManager(c, id))
        return;
    // Unmanaged, the window is mapped by the request Qt already sent on this
    // connection, so it can take the focus now; a refusal is not worth a word.
    if (xcb_generic_error_t* error = xcb_request_check(
            c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME)))
        std::free(error);
#endif
}
