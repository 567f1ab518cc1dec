/*
 * Follows the look of the system tray over an X connection of its own: whether a tray is there,
 * the foreground colour it publishes and the median brightness of the screen behind an icon. In a
 * separate thread a worker turns X events into "due" flags, and process() reads again what is due
 * and publishes a changed state. Results are queued to the watcher's thread, where publish()
 * stores them and emits the signals; lookBehind() queues requests the other way. Each side thus
 * touches its own fields in its own thread.
 */
#include "platform/linux/TrayColorsWatcher.h"

#include <QMetaObject>
#include <QRect>
#include <QSize>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

template<typename T> struct FreeDeleter {
    // xcb allocates replies with malloc and leaves them to the caller, so delete would be the
    // wrong way to release them.
    void operator()(T *p) const { std::free(p); }
};
template<typename T> using XReply = std::unique_ptr<T, FreeDeleter<T>>;

// The most pixels read behind an icon: a tray icon is far smaller, a stray window is not read whole.
constexpr int maxSampleSide = 256;
// A panel that has just embedded an icon (or changed) may paint its background a moment later:
// after each change it is looked at again this often, this many times.
constexpr int settleIntervalMs = 250;
// Besides the immediate look this gives looks at about 250, 500, 750 and 1000 ms after the latest
// change.
constexpr int settleLooks = 4;

// The X side: lives in the watcher's thread and owns its connection there.
class TrayColorsWorker final : public QObject
{
public:
    using State = TrayColorsWatcher::State;

    // Runs in the creating thread, before the move to the worker's own, so it opens nothing; the
    // connection, timer and notifier are made in start().
    TrayColorsWorker(QByteArray display, std::function<void(const State &)> publish)
        : m_display(std::move(display))
        , m_publish(std::move(publish))
    { }

    ~TrayColorsWorker() override
    {
        // The notifier has no parent and is deleted by hand, before xcb_disconnect() closes the
        // descriptor it watches.
        delete m_notifier;
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    void start()
    {
        int screenNumber = 0;
        // xcb_connect() does not return null on failure: the error is asked for separately, and
        // even a failed connection has to be disconnected, which the destructor does. A null name
        // makes xcb use the DISPLAY variable.
        m_conn = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_conn)) {
            // The empty state is published all the same, so the watcher becomes settled instead of
            // waiting for an answer that cannot come.
            m_publish(m_state);
            return;
        }
        const xcb_setup_t *setup = xcb_get_setup(m_conn);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // The roots can only be walked one by one. A display named ":0.1" gives screenNumber 1, so
        // the loop steps once.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0) {
            m_publish(m_state);
            return;
        }
        m_root = screens.data->root;
        m_rootSize = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
        m_pixelsReadable = readablePixels(setup, screens.data);

        // Each screen has its own tray selection; for screen 0 this is _NET_SYSTEM_TRAY_S0.
        const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
        const std::array<QByteArray, 5> names { selection, "_NET_SYSTEM_TRAY_COLORS", "MANAGER", "_XROOTPMAP_ID",
            "ESETROOT_PMAP_ID" };
        // All the requests go out before the first reply is awaited, which costs one round trip
        // instead of five. The 0 below has missing atoms created, so a tray that starts later is
        // recognised by the same numbers.
        std::array<xcb_intern_atom_cookie_t, 5> cookies {};
        for (size_t i = 0; i < names.size(); ++i)
            cookies[i] = xcb_intern_atom(m_conn, 0, uint16_t(names[i].size()), names[i].constData());
        // Matched to names by index, so the two lists must keep the same order.
        xcb_atom_t *targets[] = { &m_selection, &m_colors, &m_manager, &m_rootPicture, &m_rootPictureSet };
        for (size_t i = 0; i < names.size(); ++i) {
            XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_conn, cookies[i], nullptr));
            *targets[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }

        // A tray that starts announces itself to the root window with a MANAGER message; a new
        // desktop picture shows through panels that draw themselves see-through.
        const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Selected before process() first asks for the owner, so a tray that starts in between is
        // still noticed.
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &rootMask);

        m_settle = new QTimer(this);
        m_settle->setInterval(settleIntervalMs);
        connect(m_settle, &QTimer::timeout, this, [this] {
            // The timer is stopped before process() runs: stopping it afterwards would cancel a
            // new round of looks that an event taken there had just started. The last tick still
            // looks.
            if (--m_looksLeft <= 0)
                m_settle->stop();
            m_lookDue = true;
            process();
        });

        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { process(); });
        // A due owner makes the colours and the background due too, so this first pass reads
        // everything. m_first lets its result out even when it equals the empty state.
        m_ownerDue = true;
        m_first = true;
        // Called directly because the replies awaited above may have moved events into xcb's
        // queue, for which the notifier would not fire.
        process();
    }

    void setIcon(xcb_window_t icon)
    {
        // Asking for the same window again changes nothing; XCB_WINDOW_NONE ends the watching and
        // clears the background.
        if (!m_conn || xcb_connection_has_error(m_conn) || icon == m_icon)
            return;
        const uint32_t none = 0;
        // Events of the former icon may still be queued; take() ignores them because it compares
        // window ids. If that window is already gone, the error arrives as an event and is dropped
        // there as well.
        if (m_icon != XCB_WINDOW_NONE)
            xcb_change_window_attributes(m_conn, m_icon, XCB_CW_EVENT_MASK, &none);
        m_icon = icon;
        // Watched before it is looked at, so no move falls between the two.
        if (m_icon != XCB_WINDOW_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_conn, m_icon, XCB_CW_EVENT_MASK, &mask);
        }
        lookAgain();
        process();
    }

private:
    // Whether the screen's pixels are 32-bit true colour with 8 bits a channel, the only kind
    // read here.
    static bool readablePixels(const xcb_setup_t *setup, const xcb_screen_t *screen)
    {
        if (screen->root_depth != 24 && screen->root_depth != 32)
            return false;
        // Depth 24 can be stored in three or four bytes a pixel, so the format is checked apart
        // from the depth: lookBehindIcon() steps through the image four bytes at a time.
        bool fourBytes = false;
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
            if (formats.data->depth == screen->root_depth)
                fourBytes = formats.data->bits_per_pixel == 32;
        }
        if (!fourBytes)
            return false;
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                // The masks fix which byte is which colour, as lookBehindIcon() takes red from
                // bits 16 to 23, green from 8 to 15 and blue from 0 to 7.
                if (visuals.data->visual_id == screen->root_visual)
                    return visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00
                        && visuals.data->blue_mask == 0xFF;
            }
        }
        return false;
    }

    void lookAgain()
    {
        // Sets flags and restarts the countdown but reads nothing, so process() has to run
        // afterwards. During a series of moves the restarts push the last look to a second after
        // the final one.
        m_lookDue = true;
        m_looksLeft = settleLooks;
        if (m_settle)
            m_settle->start();
    }

    // Takes every event xcb holds, then reads again what they say changed; repeats while those
    // reads brought further events in (a round trip moves waiting events into xcb's queue, where
    // the socket notifier no longer sees them).
    void process()
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
                take(event);
                std::free(event);
            }
            if (xcb_connection_has_error(m_conn)) {
                // A broken connection can leave the descriptor readable, and the notifier would
                // then fire without end. Both wake-up sources are switched off before the empty
                // state goes out.
                m_notifier->setEnabled(false);
                m_settle->stop();
                m_state = State {};
                m_publish(m_state);
                return;
            }
            if (!m_ownerDue && !m_colorsDue && !m_lookDue)
                break;
            // Changes are gathered in a copy and compared at the end, so one round publishes at
            // most once, with values that belong together.
            State next = m_state;
            // The owner comes first because it makes the other two reads due, and the checks below
            // then pick them up in the same round.
            if (m_ownerDue) {
                findOwner();
                next.host = m_owner != XCB_WINDOW_NONE;
                m_colorsDue = true;
                // A new tray embeds the icon anew, on a panel that may look different.
                lookAgain();
            }
            if (m_colorsDue)
                next.foreground = readColors();
            if (m_lookDue)
                next.background = lookBehindIcon();
            // Clearing after the reads loses nothing: events that arrived meanwhile are still in
            // the queue, and the next round of the loop takes them and sets the flags anew.
            m_ownerDue = m_colorsDue = m_lookDue = false;
            if (m_first || next.host != m_state.host || next.foreground != m_state.foreground
                || next.background != m_state.background) {
                m_first = false;
                m_state = next;
                m_publish(m_state);
            }
        }
    }

    void take(const xcb_generic_event_t *event)
    {
        // The top bit marks an event sent by another client, as a tray's MANAGER message is.
        // Without the mask such a client message would come as 0xA1 and miss its case, 0x21. This
        // function sets flags and leaves the reading to process(), so a burst of events costs one
        // read.
        switch (event->response_type & ~0x80) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (e->window == m_owner && e->atom == m_colors)
                m_colorsDue = true;
            else if (e->window == m_root && (e->atom == m_rootPicture || e->atom == m_rootPictureSet))
                lookAgain();
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto *e = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // The second data word names the selection that was taken, so managers of other
            // selections, another screen's tray among them, are passed over.
            if (e->type == m_manager && e->format == 32 && e->data.data32[1] == m_selection)
                m_ownerDue = true;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
            // Another tray may already have taken over, so the owner is asked for again rather
            // than set to none.
            if (e->window == m_owner)
                m_ownerDue = true;
            if (e->window == m_icon) {
                // Forgetting the window lets a later setIcon() with a reused id count as new. The
                // look that is now due finds no icon and clears the background.
                m_icon = XCB_WINDOW_NONE;
                m_lookDue = true;
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            if (reinterpret_cast<const xcb_configure_notify_event_t *>(event)->window == m_icon)
                lookAgain();
            break;
        case XCB_REPARENT_NOTIFY:
            if (reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window == m_icon)
                lookAgain();
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == m_icon)
                lookAgain();
            break;
        case XCB_UNMAP_NOTIFY:
            // One look is enough here: a hidden icon gives no sample, so there is no painting to
            // wait for.
            if (reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == m_icon)
                m_lookDue = true;
            break;
        default:
            break; // errors of requests on a window that is gone, among others
        }
    }

    void findOwner()
    {
        // Reset first, so a failed request and a selection without an owner both end as "no tray".
        m_owner = XCB_WINDOW_NONE;
        XReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_selection), nullptr));
        if (!reply || reply->owner == XCB_WINDOW_NONE)
            return;
        m_owner = reply->owner;
        // Watched before it is read, so no change falls between the two.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_owner, XCB_CW_EVENT_MASK, &mask);
    }

    std::optional<QColor> readColors()
    {
        if (m_owner == XCB_WINDOW_NONE)
            return std::nullopt;
        // The length counts 32-bit units, so up to twelve values are asked for; foregroundFrom()
        // needs the first three.
        XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_owner, m_colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
        QList<quint32> values;
        // A property that is not set comes back with format 0, which leaves the list empty and the
        // colour unknown.
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
            // The length is in bytes: 48 bytes make 12 values.
            const int count = xcb_get_property_value_length(reply.get()) / 4;
            for (int i = 0; i < count; ++i)
                values << data[i];
        }
        return TrayColorsWatcher::foregroundFrom(values);
    }

    // The screen's pixels where the icon is shown, a little around it included: the panel with
    // our own glyph on it, which the median sees past.
    std::optional<double> lookBehindIcon()
    {
        if (m_icon == XCB_WINDOW_NONE || !m_pixelsReadable)
            return std::nullopt;
        // The three requests are sent together and share one round trip. If the window has gone,
        // their replies are null and the background becomes unknown.
        const auto attributesCookie = xcb_get_window_attributes(m_conn, m_icon);
        const auto geometryCookie = xcb_get_geometry(m_conn, m_icon);
        const auto placeCookie = xcb_translate_coordinates(m_conn, m_icon, m_root, 0, 0);
        XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_conn, attributesCookie, nullptr));
        XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_conn, geometryCookie, nullptr));
        XReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(m_conn, placeCookie, nullptr));
        // Viewable means that the window and all its ancestors are mapped; otherwise the pixels at
        // that place would belong to something else.
        if (!attributes || !geometry || !place || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        const QRect icon(place->dst_x, place->dst_y, std::min<int>(geometry->width, maxSampleSide),
            std::min<int>(geometry->height, maxSampleSide));
        // X refuses an image that reaches past the root window, hence the clipping. A 24×24 icon
        // at (1000, 5) on a large screen gives 28×28 pixels from (998, 3), while one at (0, 0)
        // gives 26×26.
        const QRect area = icon.adjusted(-2, -2, 2, 2).intersected(QRect(QPoint(0, 0), m_rootSize));
        if (area.isEmpty())
            return std::nullopt;
        // Read from the root window rather than from the icon, so that the panel around the icon
        // is in the picture.
        XReply<xcb_get_image_reply_t> image(xcb_get_image_reply(m_conn,
            xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()), int16_t(area.y()),
                uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr));
        if (!image)
            return std::nullopt;
        const int length = xcb_get_image_data_length(image.get());
        const uint8_t *data = xcb_get_image_data(image.get());
        const qsizetype count = qsizetype(area.width()) * area.height();
        // Keeps the loop below inside the reply: 28×28 pixels need 3136 bytes.
        if (length < count * 4)
            return std::nullopt;
        const bool lsbFirst = xcb_get_setup(m_conn)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        QList<QRgb> pixels;
        pixels.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const uint8_t *p = data + i * 4;
            // A pixel 0x00RRGGBB lies in memory as B, G, R, unused with the low byte first, and as
            // unused, R, G, B otherwise.
            pixels << (lsbFirst ? qRgb(p[2], p[1], p[0]) : qRgb(p[1], p[2], p[3]));
        }
        return TrayColorsWatcher::medianLuminance(pixels);
    }

    QByteArray m_display;
    // Called in the worker's thread, so it has to pass the state on rather than use it there.
    std::function<void(const State &)> m_publish;
    xcb_connection_t *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_settle = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    QSize m_rootSize;
    bool m_pixelsReadable = false;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    xcb_window_t m_icon = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_colors = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
    xcb_atom_t m_rootPicture = XCB_ATOM_NONE;
    xcb_atom_t m_rootPictureSet = XCB_ATOM_NONE;
    // What has to be read again: set by start(), take(), lookAgain() and the timer, and cleared by
    // process() after each round of reads.
    bool m_ownerDue = false;
    bool m_colorsDue = false;
    bool m_lookDue = false;
    bool m_first = false;
    int m_looksLeft = 0;
    // The state last published, against which process() compares the next one.
    State m_state;
};

// sRGB channel (0…255) to linear light, for the relative luminance.
double linear(int channel)
{
    // The ends map to 0 and 1, while the middle is far from half: 128 gives about 0.216.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

TrayColorsWatcher::TrayColorsWatcher(const QByteArray &display, QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("tray colours"));
    // Results hop to this object's thread; once this object is gone, pending ones are dropped.
    auto *worker = new TrayColorsWorker(display, [this](const State &state) {
        QMetaObject::invokeMethod(
            this, [this, state] { publish(state); }, Qt::QueuedConnection);
    });
    // The worker was made without a parent because an object that has one cannot be moved to
    // another thread.
    worker->moveToThread(&m_thread);
    m_worker = worker;
    // With the worker as context, start() runs in the new thread. It does so before that thread's
    // event loop begins, so a setIcon() queued early by lookBehind() finds the connection already
    // set up.
    connect(&m_thread, &QThread::started, worker, [worker] { worker->start(); });
    // Deferred deletions are still carried out as the thread finishes, so the worker closes its
    // connection in the thread that used it.
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread.start();
}

TrayColorsWatcher::~TrayColorsWatcher()
{
    // quit() ends the event loop, and wait() keeps this object alive until the worker can no
    // longer call back into it; a QThread must not be destroyed while it runs.
    m_thread.quit();
    m_thread.wait();
}

std::shared_ptr<TrayColorsWatcher> TrayColorsWatcher::shared()
{
    // Held weakly, so the watcher and its thread end with the last user, and the next call after
    // that starts a new one.
    static std::weak_ptr<TrayColorsWatcher> held;
    std::shared_ptr<TrayColorsWatcher> watcher = held.lock();
    if (!watcher) {
        watcher = std::make_shared<TrayColorsWatcher>(QByteArray());
        held = watcher;
    }
    return watcher;
}

void TrayColorsWatcher::lookBehind(quint32 window)
{
    // The cast is right because the constructor stores a TrayColorsWorker here and nothing else.
    auto *worker = static_cast<TrayColorsWorker *>(m_worker.data());
    if (!worker)
        return;
    QMetaObject::invokeMethod(
        worker, [worker, window] { worker->setIcon(xcb_window_t(window)); }, Qt::QueuedConnection);
}

std::optional<QColor> TrayColorsWatcher::foregroundFrom(const QList<quint32> &values)
{
    if (values.size() < 3)
        return std::nullopt;
    // The channels are 16-bit numbers carried in 32-bit values, so anything above 0xFFFF makes the
    // whole colour invalid. Values after the third are ignored.
    for (int i = 0; i < 3; ++i) {
        if (values.at(i) > 0xFFFF)
            return std::nullopt;
    }
    return QColor::fromRgba64(quint16(values.at(0)), quint16(values.at(1)), quint16(values.at(2)));
}

std::optional<double> TrayColorsWatcher::medianLuminance(const QList<QRgb> &pixels)
{
    if (pixels.isEmpty())
        return std::nullopt;
    // Computed once for the 256 possible channel values, so the costly power function does not run
    // for each pixel.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> out {};
        for (int i = 0; i < 256; ++i)
            out[size_t(i)] = linear(i);
        return out;
    }();
    std::vector<double> values;
    values.reserve(size_t(pixels.size()));
    // The weights add up to 1, so the result runs from 0 for black to 1 for white.
    for (const QRgb rgb : pixels)
        values.push_back(0.2126 * table[size_t(qRed(rgb))] + 0.7152 * table[size_t(qGreen(rgb))]
            + 0.0722 * table[size_t(qBlue(rgb))]);
    // For an even count this is the upper of the two middle values: four pixels give index 2.
    // nth_element() puts the right value there without sorting the rest.
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void TrayColorsWatcher::publish(const State &state)
{
    // Remembered now but announced last, so a slot on settledChanged() finds all three values in
    // place. Slots of the earlier signals may still see older values of the fields handled after
    // theirs.
    const bool firstAnswer = !m_settled;
    m_settled = true;
    if (state.foreground != m_foreground) {
        m_foreground = state.foreground;
        emit foregroundChanged();
    }
    if (state.background != m_background) {
        m_background = state.background;
        emit backgroundChanged();
    }
    if (state.host != m_host) {
        m_host = state.host;
        emit hostChanged();
    }
    if (firstAnswer)
        emit settledChanged();
}
