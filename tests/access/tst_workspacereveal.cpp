/*
 * Checks by which route Workspace::reveal shows an item. Two doubles record what reaches them: one
 * sits on the session bus under the file manager's name, the other receives file addresses from
 * QDesktopServices. The list that fills up tells the route taken, and for a missing item the
 * opener's list must stay empty. The opener is set up anew for each test, while the file manager
 * exists only in the test that registers it.
 */
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The desktop's file manager on this test's private session bus: it writes down what it was asked
// to show.
class FileManagerDouble : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public slots:
    // The name and the parameter types form the D-Bus signature that calls are matched by, so
    // startupId has to stay although it is unused.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown << uris;
    }

public:
    QStringList shown;
};

// Where the desktop would open a file address: written down instead.
class OpenerDouble : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

// Showing an item selected in the file manager: through the file manager's interface on the
// session bus, else by opening the item's folder with the desktop's opener.
class TestWorkspaceReveal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheItemThroughTheFileManager();
    void opensTheFolderWithoutAFileManager();
    void missingItemShowsNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OpenerDouble> m_opener;
    QString m_item;
};

void TestWorkspaceReveal::init()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
    m_dir = std::make_unique<QTemporaryDir>();
    m_item = m_dir->filePath(QStringLiteral("Applications/Orlin Agent.app"));
    // The item is a folder despite its suffix, and making it also makes the Applications folder
    // around it.
    QVERIFY(QDir().mkpath(m_item));
    m_opener = std::make_unique<OpenerDouble>();
    // The slot is called by its name, so open has to remain a slot that takes a QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), m_opener.get(), "open");
}

void TestWorkspaceReveal::cleanup()
{
    // Comes before the reset, since the handler refers to the object m_opener owns.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_opener.reset();
    m_dir.reset();
}

void TestWorkspaceReveal::showsTheItemThroughTheFileManager()
{
    FileManagerDouble manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QVERIFY(Workspace::shared().reveal(m_item));
    QTRY_COMPARE(manager.shown, QStringList { QUrl::fromLocalFile(m_item).toString() });
    // Gives an unwanted second call, to the opener, time to arrive before its list is checked.
    QTest::qWait(200);
    QVERIFY(m_opener->opened.isEmpty());

    // The next test needs this name to be free on the same bus.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void TestWorkspaceReveal::opensTheFolderWithoutAFileManager()
{
    // With a file manager on the bus, reveal would not take the route under test.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    QVERIFY(Workspace::shared().reveal(m_item));
    // The opener gets the enclosing folder, Applications, and not the item itself.
    QTRY_COMPARE(
        m_opener->opened, QList<QUrl> { QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("Applications"))) });
}

void TestWorkspaceReveal::missingItemShowsNothing()
{
    QVERIFY(!Workspace::shared().reveal(m_dir->filePath(QStringLiteral("Applications/None.app"))));
    QTest::qWait(200);
    QVERIFY(m_opener->opened.isEmpty());
}

QTEST_MAIN(TestWorkspaceReveal)
#include "tst_workspacereveal.moc"
