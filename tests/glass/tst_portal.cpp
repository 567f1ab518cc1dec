/*
 * Checks that SystemLookSource and Appearance read desktop settings over D-Bus and follow later
 * changes. FakePortal is registered on a second bus connection within the same process, so
 * requests and signals really travel over the bus and need a running event loop. The tests call
 * change() on it and wait for the services' changed signals.
 */
#include "platform/Appearance.h"
#include "platform/SystemLook.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

// A desktop settings portal on the test's private session bus, answering Read like the real one
// (the value wrapped in one variant more) and announcing changes.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Settings by key within the one supported group; a key missing here is answered with an
    // error.
    QHash<QString, uint> values;

    // Stores before announcing, so a listener that reads again on the signal gets the new value.
    void change(const QString &key, uint value)
    {
        values[key] = value;
        emit SettingChanged(QStringLiteral("org.freedesktop.appearance"), key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || !values.contains(key)) {
            // Sending the error marks the call as already answered, so the empty value returned
            // next is not sent.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(key))));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

// The Linux services read the desktop's appearance settings through the portal.
class TestPortal : public QObject
{
    Q_OBJECT

private:
    FakePortal m_portal;

private slots:
    // The values and the object are in place before the service name is claimed, so a client that
    // finds the name can read at once. Skipping here skips the whole test class.
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no private session bus");
        QDBusConnection portalBus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        QVERIFY(portalBus.isConnected());
        m_portal.values = { { QStringLiteral("contrast"), 1 }, { QStringLiteral("color-scheme"), 1 } };
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portal,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void contrastIsReadAndFollowed()
    {
        SystemLookSource &look = SystemLookSource::shared();
        // The answer may arrive later, so the check is repeated while events are processed.
        QTRY_VERIFY(look.increaseContrast());
        QVERIFY(look.reduceTransparency()); // more contrast means less transparency

        // Created after the first value has arrived, so it counts only the change made next.
        QSignalSpy changed(&look, &SystemLookSource::changed);
        m_portal.change(QStringLiteral("contrast"), 0);
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(!look.increaseContrast());
        QVERIFY(!look.reduceTransparency());
    }

    void systemAppearanceFollowsTheColourScheme()
    {
        Appearance &appearance = Appearance::shared();
        QTRY_VERIFY(appearance.isDark()); // System, and the portal prefers dark
        QCOMPARE(appearance.current(), Appearance::System);

        appearance.set(Appearance::Light);
        QVERIFY(!appearance.isDark());
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 128);

        appearance.set(Appearance::System);
        // Returning to System brings the portal's dark preference back at once, with no new
        // announcement needed.
        QVERIFY(appearance.isDark());
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);

        QSignalSpy changed(&appearance, &Appearance::changed);
        m_portal.change(QStringLiteral("color-scheme"), 2); // prefers light now
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(!appearance.isDark());
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 128);

        appearance.set(Appearance::Dark); // a fixed mode ignores the system
        m_portal.change(QStringLiteral("color-scheme"), 0);
        // Nothing is expected to happen, so there is no signal to wait for; the pause gives the
        // announcement time to arrive.
        QTest::qWait(100);
        QVERIFY(appearance.isDark());
    }
};

QTEST_MAIN(TestPortal)
#include "tst_portal.moc"
