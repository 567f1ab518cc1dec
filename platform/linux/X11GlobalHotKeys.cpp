/*
 * Turns a table key code and modifier bits into an X key code and mask, grabs that key on the root
 * window through Qt's own X connection, and runs the stored callback when a matching press
 * arrives. Registration translates the key, takes the grabs, installs the event filter and only
 * then stores the entry under a new id. The filter compares incoming presses with those stored
 * entries, and unregistering releases the grabs before dropping the entry. Both sides must agree
 * on the modifier masks, since grabs include the lock bits and matching ignores them.
 */
#include "platform/linux/X11GlobalHotKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

struct KeySym {
    quint32 keyCode; // the suite's virtual key code
    quint32 sym; // the X keysym of the same key
};

// The suite's key table, key by key, as X keysyms (ANSI layout).
constexpr std::array<KeySym, 72> keySyms { {
    { 0, XK_a },
    { 1, XK_s },
    { 2, XK_d },
    { 3, XK_f },
    { 4, XK_h },
    { 5, XK_g },
    { 6, XK_z },
    { 7, XK_x },
    { 8, XK_c },
    { 9, XK_v },
    { 11, XK_b },
    { 12, XK_q },
    { 13, XK_w },
    { 14, XK_e },
    { 15, XK_r },
    { 16, XK_y },
    { 17, XK_t },
    { 18, XK_1 },
    { 19, XK_2 },
    { 20, XK_3 },
    { 21, XK_4 },
    { 22, XK_6 },
    { 23, XK_5 },
    { 24, XK_equal },
    { 25, XK_9 },
    { 26, XK_7 },
    { 27, XK_minus },
    { 28, XK_8 },
    { 29, XK_0 },
    { 30, XK_bracketright },
    { 31, XK_o },
    { 32, XK_u },
    { 33, XK_bracketleft },
    { 34, XK_i },
    { 35, XK_p },
    { 37, XK_l },
    { 38, XK_j },
    { 39, XK_apostrophe },
    { 40, XK_k },
    { 41, XK_semicolon },
    { 42, XK_backslash },
    { 43, XK_comma },
    { 44, XK_slash },
    { 45, XK_n },
    { 46, XK_m },
    { 47, XK_period },
    { 50, XK_grave },
    { 49, XK_space },
    { 36, XK_Return },
    { 48, XK_Tab },
    { 51, XK_BackSpace },
    { 53, XK_Escape },
    { 122, XK_F1 },
    { 120, XK_F2 },
    { 99, XK_F3 },
    { 118, XK_F4 },
    { 96, XK_F5 },
    { 97, XK_F6 },
    { 98, XK_F7 },
    { 100, XK_F8 },
    { 101, XK_F9 },
    { 109, XK_F10 },
    { 103, XK_F11 },
    { 111, XK_F12 },
    { 123, XK_Left },
    { 124, XK_Right },
    { 125, XK_Down },
    { 126, XK_Up },
    { 115, XK_Home },
    { 119, XK_End },
    { 116, XK_Prior },
    { 121, XK_Next },
} };

// The modifiers that decide a match; Caps Lock and Num Lock (Mod2) are left out of it.
constexpr quint16 relevantMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// X matches a grab's modifiers exactly, so each lock state needs its own grab. Control+Shift
// (0x05) is grabbed as 0x05, 0x07, 0x15 and 0x17.
constexpr std::array<quint16, 4> lockCombos { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };

// Grabbed key events go to the client that made the grab, so the grabs must use Qt's connection
// for the native event filter to see them. Null without a QGuiApplication or when Qt is not
// running on X11.
xcb_connection_t *connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Takes the first screen's root; XCB_NONE when the setup lists no screen.
xcb_window_t rootWindow(xcb_connection_t *conn)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : XCB_NONE;
}

// The first key code whose mapping holds the keysym; 0 when the keyboard has none.
quint8 keycodeFor(xcb_connection_t *conn, quint32 sym)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto cookie = xcb_get_keyboard_mapping(conn, xcb_keycode_t(first), quint8(count));
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(conn, cookie, nullptr), &std::free);
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    // The reply is one flat array with perCode entries for each key code. With first = 8 and
    // perCode = 7, code = 30 covers entries 210 to 216 and stands for key code 38.
    for (int code = 0; code < count; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (syms[code * perCode + i] == sym)
                return quint8(first + code);
        }
    }
    return 0;
}

// Bits other than these four are dropped without an error. For example, 0x300 becomes Shift plus
// Mod4, 0x41.
quint16 x11Mods(quint32 modifiers)
{
    quint16 mods = 0;
    if (modifiers & 0x1000)
        mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 0x800)
        mods |= XCB_MOD_MASK_1;
    if (modifiers & 0x200)
        mods |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 0x100)
        mods |= XCB_MOD_MASK_4;
    return mods;
}

} // namespace

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    // The application object may already be gone when this runs, hence the second test.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Returns an id above 0, or 0 when nothing was registered.
int X11GlobalHotKeys::registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> pressed)
{
    xcb_connection_t *conn = connection();
    if (!conn || !pressed)
        return 0;
    quint32 sym = 0;
    for (const KeySym &entry : keySyms) {
        if (entry.keyCode == keyCode)
            sym = entry.sym;
    }
    // A sym still 0 means the table lacks the key code. X key codes start at 8, so 0 can stand for
    // "not found" here.
    const quint8 keycode = sym ? keycodeFor(conn, sym) : 0;
    const xcb_window_t root = rootWindow(conn);
    if (!keycode || root == XCB_NONE)
        return 0;

    Grab grab { keycode, x11Mods(modifiers), std::move(pressed) };
    for (const quint16 lock : lockCombos) {
        // The checked request and its wait cost a round trip per combination, but a refusal is
        // known before an id is handed out.
        const auto cookie = xcb_grab_key_checked(
            conn, 1, root, quint16(grab.mods | lock), keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(conn, cookie)) {
            // Another program holds the key (BadAccess): undo the grabs made so far.
            std::free(error);
            // This releases all four combinations, including those not obtained; the server
            // ignores a release of a grab this client does not hold.
            ungrab(grab);
            return 0;
        }
    }
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    // Incrementing first makes the first id 1, which keeps 0 free to mean failure.
    m_grabs[++m_next] = std::move(grab);
    return m_next;
}

void X11GlobalHotKeys::unregisterKey(int id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    // The grab must be released before the erase, which destroys the entry being referenced.
    // Unknown ids, 0 among them, have already returned.
    ungrab(it->second);
    m_grabs.erase(it);
}

void X11GlobalHotKeys::ungrab(const Grab &grab)
{
    xcb_connection_t *conn = connection();
    if (!conn)
        return;
    const xcb_window_t root = rootWindow(conn);
    for (const quint16 lock : lockCombos)
        xcb_ungrab_key(conn, grab.keycode, root, quint16(grab.mods | lock));
    // The ungrab requests are unchecked and only sit in xcb's output buffer until flushed.
    xcb_flush(conn);
}

bool X11GlobalHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, so it is masked off before comparing the
    // type.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    for (const auto &[id, grab] : m_grabs) {
        // Masking drops lock and mouse button bits: Control+Shift with Num Lock on gives state
        // 0x15, and 0x15 & 0x4D is 0x05, the stored mask. The queued call keeps its own copy of
        // the callback, so unregistering the key before it runs does not cancel it.
        if (press->detail == grab.keycode && (press->state & relevantMods) == grab.mods) {
            // Run outside the event filter, on the main thread's own turn.
            QMetaObject::invokeMethod(QCoreApplication::instance(), grab.pressed, Qt::QueuedConnection);
            // Consumes the event, so Qt does not process it further and only the first matching
            // entry, in id order, runs.
            return true;
        }
    }
    return false;
}
