/*
 * Checks that a process counts as having a window when an ordinary, mapped window of its own is in
 * the client list on the root window. A private X server is started first and DISPLAY is pointed
 * at it, so the code under test connects there by itself. Tests then make windows with a chosen
 * owner, type and state over a second connection and publish them as one list. Windows must be
 * made before they are announced, and the server must be up before the first query.
 */
#include "platform/WindowList.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each call is a round trip to the server. Passing 0 makes the server create an unknown name, XCB
// replies are freed with free(), and a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// The window list read from a real X server (Xvfb), with windows that this test makes and
// announces the way a window manager would.
class TestWindowList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        m_old = qgetenv("DISPLAY");
        // -displayfd picks a free display and tells its number.
        m_server.setProgram(QStringLiteral("Xvfb"));
        // Descriptor 1 is standard output, which QProcess captures. -noreset keeps server state
        // when the last client disconnects.
        m_server.setArguments({ "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24" });
        m_server.start();
        QVERIFY(m_server.waitForStarted());
        // The number is printed once the server accepts connections, so this also waits for it to
        // be ready.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 10000);
        // A line of "7\n" becomes ":7".
        const QByteArray display = ':' + m_server.readLine().trimmed();
        qputenv("DISPLAY", display);
        m_c = xcb_connect(display.constData(), nullptr);
        // xcb_connect() returns an object even when it fails, so the error has to be asked for.
        QVERIFY(m_c && !xcb_connection_has_error(m_c));
    }

    void cleanupTestCase()
    {
        if (m_c)
            xcb_disconnect(m_c);
        m_server.kill();
        m_server.waitForFinished();
        // A null array means the variable was unset, which differs from set but empty.
        if (m_old.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_old);
    }

    void ordinaryMappedWindowsCount()
    {
        const qint64 pid = QCoreApplication::applicationPid();
        QVERIFY(!WindowList::hasWindow(pid));

        // Each window fails for one reason: the first by its type, the second because it is not
        // mapped, the third because it belongs to another process id.
        const xcb_window_t dock = window(pid, "_NET_WM_WINDOW_TYPE_DOCK", true);
        const xcb_window_t hidden = window(pid, nullptr, false);
        const xcb_window_t other = window(pid + 1, "_NET_WM_WINDOW_TYPE_NORMAL", true);
        announce({ dock, hidden, other });
        QVERIFY(!WindowList::hasWindow(pid));
        QVERIFY(WindowList::hasWindow(pid + 1));

        // A window without any type counts as ordinary.
        const xcb_window_t normal = window(pid, nullptr, true);
        announce({ dock, hidden, other, normal });
        QVERIFY(WindowList::hasWindow(pid));
        QVERIFY(!WindowList::hasWindow(0));
    }

private:
    xcb_window_t window(qint64 pid, const char *type, bool mapped)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t id = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, 0, nullptr);
        // Format 32 properties are read as 32-bit items, so the 64-bit id must be narrowed first.
        const uint32_t owner = uint32_t(pid);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom(m_c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &owner);
        if (type) {
            const xcb_atom_t kind = atom(m_c, type);
            xcb_change_property(
                m_c, XCB_PROP_MODE_REPLACE, id, atom(m_c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &kind);
        }
        if (mapped)
            xcb_map_window(m_c, id);
        // XCB buffers requests, so they are pushed out here.
        xcb_flush(m_c);
        return id;
    }

    // Replaces the whole list, so pass the earlier windows again along with new ones.
    void announce(const std::vector<xcb_window_t> &windows)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, screen->root, atom(m_c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
            32, uint32_t(windows.size()), windows.data());
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); // round trip: all is applied
    }

    QProcess m_server;
    QByteArray m_old;
    xcb_connection_t *m_c = nullptr;
};

// No GUI application is made, so Qt opens no display connection of its own.
QTEST_GUILESS_MAIN(TestWindowList)
#include "tst_windowlist.moc"
