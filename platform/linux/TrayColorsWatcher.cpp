#include "platform/linux/TrayColorsWatcher.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

template<typename T> struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template<typename T> using XReply = std::unique_ptr<T, FreeDeleter<T>>;

// The X side: lives in the watcher's thread and owns its connection there.
class TrayColorsWorker final : public QObject
{
public:
    TrayColorsWorker(QByteArray display, std::function<void(std::optional<QColor>)> publish)
        : m_display(std::move(display))
        , m_publish(std::move(publish))
    { }

    ~TrayColorsWorker() override
    {
        delete m_notifier;
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    void start()
    {
        int screenNumber = 0;
        m_conn = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_conn)) {
            m_publish(std::nullopt);
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0) {
            m_publish(std::nullopt);
            return;
        }
        m_root = screens.data->root;

        const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
        const xcb_intern_atom_cookie_t cookies[] = {
            xcb_intern_atom(m_conn, 0, uint16_t(selection.size()), selection.constData()),
            xcb_intern_atom(m_conn, 0, 23, "_NET_SYSTEM_TRAY_COLORS"),
            xcb_intern_atom(m_conn, 0, 7, "MANAGER"),
        };
        xcb_atom_t *targets[] = { &m_selection, &m_colors, &m_manager };
        for (int i = 0; i < 3; ++i) {
            XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_conn, cookies[i], nullptr));
            *targets[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }

        // A tray that starts announces itself to the root window with a MANAGER message.
        const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &rootMask);

        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { process(false); });
        process(true);
    }

private:
    // Takes every event xcb holds, then reads again what they say changed; repeats while
    // those reads brought further events in.
    void process(bool ownerFirst)
    {
        bool ownerChanged = ownerFirst;
        bool colorsChanged = false;
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
                switch (event->response_type & ~0x80) {
                case XCB_PROPERTY_NOTIFY: {
                    const auto *e = reinterpret_cast<xcb_property_notify_event_t *>(event);
                    if (e->window == m_owner && e->atom == m_colors)
                        colorsChanged = true;
                    break;
                }
                case XCB_CLIENT_MESSAGE: {
                    const auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (e->type == m_manager && e->format == 32 && e->data.data32[1] == m_selection)
                        ownerChanged = true;
                    break;
                }
                case XCB_DESTROY_NOTIFY: {
                    const auto *e = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
                    if (e->window == m_owner)
                        ownerChanged = true;
                    break;
                }
                default:
                    break; // errors of requests on a window that is gone, among others
                }
                std::free(event);
            }
            if (xcb_connection_has_error(m_conn)) {
                m_notifier->setEnabled(false);
                m_publish(std::nullopt);
                return;
            }
            if (!ownerChanged && !colorsChanged)
                return;
            if (ownerChanged)
                findOwner();
            readColors();
            ownerChanged = colorsChanged = false;
        }
    }

    void findOwner()
    {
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

    void readColors()
    {
        if (m_owner == XCB_WINDOW_NONE) {
            m_publish(std::nullopt);
            return;
        }
        XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_owner, m_colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
        QList<quint32> values;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
            const int count = xcb_get_property_value_length(reply.get()) / 4;
            for (int i = 0; i < count; ++i)
                values << data[i];
        }
        m_publish(TrayColorsWatcher::foregroundFrom(values));
    }

    QByteArray m_display;
    std::function<void(std::optional<QColor>)> m_publish;
    xcb_connection_t *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_colors = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
};

} // namespace

TrayColorsWatcher::TrayColorsWatcher(const QByteArray &display, QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("tray colours"));
    // Results hop to this object's thread; once this object is gone, pending ones are dropped.
    auto *worker = new TrayColorsWorker(display, [this](std::optional<QColor> foreground) {
        QMetaObject::invokeMethod(
            this, [this, foreground] { publish(foreground); }, Qt::QueuedConnection);
    });
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, worker, [worker] { worker->start(); });
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread.start();
}

TrayColorsWatcher::~TrayColorsWatcher()
{
    m_thread.quit();
    m_thread.wait();
}

std::optional<QColor> TrayColorsWatcher::foregroundFrom(const QList<quint32> &values)
{
    if (values.size() < 3)
        return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        if (values.at(i) > 0xFFFF)
            return std::nullopt;
    }
    return QColor::fromRgba64(quint16(values.at(0)), quint16(values.at(1)), quint16(values.at(2)));
}

void TrayColorsWatcher::publish(std::optional<QColor> foreground)
{
    const bool firstAnswer = !m_settled;
    m_settled = true;
    if (foreground != m_foreground) {
        m_foreground = foreground;
        emit foregroundChanged();
    }
    if (firstAnswer)
        emit settledChanged();
}
