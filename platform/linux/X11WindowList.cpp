// The window list of an X11 desktop: the window manager's list of client windows with the
// process each belongs to. Without an X11 display nothing can be seen.
#include "platform/WindowList.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Connection {
    xcb_connection_t *c = nullptr;
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window property; empty when it is missing.
std::vector<uint32_t> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return {};
    // At most 64 K values: a client list longer than that is no real desktop.
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 65536);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + std::max(0, count));
}

} // namespace

namespace WindowList {

bool hasWindow(qint64 pid)
{
    if (pid <= 0 || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    Connection connection;
    connection.c = xcb_connect(nullptr, nullptr);
    if (!connection.c || xcb_connection_has_error(connection.c))
        return false;
    xcb_connection_t *c = connection.c;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t windowType = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normal = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialog = atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");

    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (const uint32_t window : property(c, screens.data->root, clientList, XCB_ATOM_WINDOW)) {
            const auto owner = property(c, window, wmPid, XCB_ATOM_CARDINAL);
            if (owner.empty() || qint64(owner.front()) != pid)
                continue;
            // Ordinary windows only: docks, panels, desktops and menus are of other types.
            const auto types = property(c, window, windowType, XCB_ATOM_ATOM);
            const bool ordinary = types.empty() || types.front() == normal || types.front() == dialog;
            if (!ordinary)
                continue;
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return true;
        }
    }
    return false;
}

} // namespace WindowList
