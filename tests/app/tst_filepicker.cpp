/*
 * Exercises the file panel with simulated mouse and keyboard input and checks what reaches the
 * fake sharing service and the send history. Tests that go through FilePicker::pickAndSend() use
 * whilePanelOpen, which queues a callback to drive the modal panel while that call blocks; others
 * build a FilePickerDialog themselves and show it without blocking. Clicks on rows come after
 * showFolder, because a row can be hit only once the listing has loaded and settled. The folder of
 * sample files is made once and shared by the tests, while the fake service and the history start
 * afresh for each.
 */
#include "Parcelo/main/FilePicker.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "support/FakeSharingService.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

// The real open panel behind "Send Files…" and "Choose Files…", run modally as the app runs it,
// driven with the mouse and keyboard while it waits.
class TestFilePicker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendsWhatIsSelected_data();
    void sendsWhatIsSelected();
    void cancelSendsNothing();
    void confirmWaitsForASelection();
    void doubleClickOpensAFolder();
    void typedPathOpensAFolder();
    void rowsShowIconsSizesAndKinds();
    void hiddenItemsWaitForCtrlH();
    void keyboardTypesAPathThenSends_data();
    void keyboardTypesAPathThenSends();
    void placesOpenTheirFolders();
    void russianConfirmTitle();
    void sizesInTheAppsLanguage_data();
    void sizesInTheAppsLanguage();

private:
    // Runs `drive` on the panel once it shows, while `run` waits for the modal panel to close.
    void whilePanelOpen(const std::function<void(FilePickerDialog *)> &drive, const std::function<void()> &run);
    static bool showFolder(FilePickerDialog *panel, const QString &path);
    static QModelIndex row(FilePickerDialog *panel, const QString &name);
    static void click(FilePickerDialog *panel, const QString &name, Qt::KeyboardModifiers modifiers = {});
    static void doubleClick(FilePickerDialog *panel, const QString &name);

    // Lives for the whole run, so whatever a test adds to the home folder stays there for later
    // tests unless that test removes it.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeSharing> m_sharing;
    QString m_folder;
};

void TestFilePicker::initTestCase()
{
    // Pins English, because tests compare titles such as "Send" and "Folder" literally.
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    // A folder of files and folders to choose from; folders are listed first, then files.
    m_folder = m_home->file(QStringLiteral("pick"));
    QDir().mkpath(m_folder + QStringLiteral("/Photos"));
    QDir().mkpath(m_folder + QStringLiteral("/Slides"));
    // Each file gets exactly one byte, which the size column checks depend on ("1 байт" in the
    // Russian test).
    for (const char *name : { "a.txt", "b.pdf", "c.png" }) {
        QFile f(m_folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
}

void TestFilePicker::init()
{
    m_sharing = std::make_unique<FakeSharing>();
    // Starts from an empty history, so a size of 1 later means the send made by the current test.
    Sender::shared().setHistory({});
    FilePicker::setPickerForTesting({}); // the real panel
}

void TestFilePicker::cleanup()
{
    // Assigning a new fake in init would build it before dropping the old one. Releasing it here
    // means two never exist at once.
    m_sharing.reset();
    // Undoes the switch to Russian even when the test that made it stops at a failed check.
    L::setForTesting(false);
}

void TestFilePicker::whilePanelOpen(
    const std::function<void(FilePickerDialog *)> &drive, const std::function<void()> &run)
{
    bool driven = false;
    // run() blocks inside the modal panel's event loop, and that loop is what fires this timer, so
    // the callback has to be queued before run() is called. The captured locals stay alive for as
    // long as run() is blocking.
    QTimer::singleShot(0, this, [&] {
        FilePickerDialog *panel = nullptr;
        // The panel may not exist yet or may exist without being visible, so both are polled. On a
        // timeout driven stays false and the check after run() fails the test.
        const bool shown = QTest::qWaitFor([&] {
            panel = qobject_cast<FilePickerDialog *>(QApplication::activeModalWidget());
            return panel && panel->isVisible();
        });
        if (!shown)
            return;
        driven = true;
        // A failed QVERIFY inside drive returns only from that callback, so control comes back
        // here and the panel can still be closed.
        drive(panel);
        // A failed step leaves the panel open; close it so the test ends.
        if (panel->isVisible())
            panel->reject();
    });
    run();
    QVERIFY(driven);
}

// Opens a folder and polls until the view has settled, returning false if it does not settle in
// time. Callers wrap it in QVERIFY, so a slow listing stops the test before it clicks on rows that
// may still move.
bool TestFilePicker::showFolder(FilePickerDialog *panel, const QString &path)
{
    panel->setFolder(path);
    // The listing comes from a background thread and is sorted after it arrives; wait until every
    // entry is in, folders first, then by name.
    QFileSystemModel *model = panel->model();
    QSortFilterProxyModel *shown = panel->shown();
    return QTest::qWaitFor([&] {
        const QModelIndex root = panel->list()->rootIndex();
        const int rows = shown->rowCount(root);
        // QDir::count() includes "." and ".." but no hidden entries, hence the minus 2. The sample
        // folder counts 7, for 5 rows; an empty folder counts 2, so zero rows satisfy the wait.
        if (panel->folder() != QDir::cleanPath(path) || rows != int(QDir(path).count()) - 2)
            return false;
        for (int i = 1; i < rows; ++i) {
            // The sorted order exists only in the proxy, while isDir() and fileName() belong to
            // the file system model and need its own indexes.
            const QModelIndex a = shown->mapToSource(shown->index(i - 1, 0, root));
            const QModelIndex b = shown->mapToSource(shown->index(i, 0, root));
            if (model->isDir(a) != model->isDir(b)) {
                // When the two neighbours differ in type, only a folder followed by a file is in
                // order. A file ahead of a folder means sorting has not finished.
                if (!model->isDir(a))
                    return false;
            } else if (QString::compare(model->fileName(a), model->fileName(b), Qt::CaseInsensitive) > 0) {
                return false;
            }
        }
        return true;
    });
}

// Finds a name in the folder now open. The index is looked up anew for each use, because a plain
// QModelIndex must not be kept across changes to the model.
QModelIndex TestFilePicker::row(FilePickerDialog *panel, const QString &name)
{
    return panel->rowOf(panel->folder() + QLatin1Char('/') + name);
}

void TestFilePicker::click(FilePickerDialog *panel, const QString &name, Qt::KeyboardModifiers modifiers)
{
    QTreeView *list = panel->list();
    const QModelIndex index = row(panel, name);
    // Scrolling comes first because visualRect() is given in viewport coordinates, and the click
    // must land inside the visible part of the list. The viewport, not the tree view itself,
    // receives an item view's mouse events.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
}

void TestFilePicker::doubleClick(FilePickerDialog *panel, const QString &name)
{
    // A double click as the system delivers it: a click, then the second press.
    click(panel, name);
    QTreeView *list = panel->list();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row(panel, name)).center());
}

void TestFilePicker::sendsWhatIsSelected_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("sent");
    // Clicks after the first add to the selection with Ctrl; what is sent follows the list order.
    QTest::newRow("one file") << QStringList { "b.pdf" } << QStringList { "b.pdf" };
    // c.png is clicked first, yet a.txt is sent first because it stands higher in the list.
    QTest::newRow("two files") << QStringList { "c.png", "a.txt" } << QStringList { "a.txt", "c.png" };
    QTest::newRow("a folder") << QStringList { "Slides" } << QStringList { "Slides" };
    QTest::newRow("files and folders") << QStringList { "b.pdf", "Photos", "a.txt" }
                                       << QStringList { "Photos", "a.txt", "b.pdf" };
}

void TestFilePicker::sendsWhatIsSelected()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, sent);
    QString buttonText;
    whilePanelOpen(
        [&](FilePickerDialog *panel) {
            QVERIFY(showFolder(panel, m_folder));
            for (int i = 0; i < clicks.size(); ++i)
                click(panel, clicks.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
            QVERIFY(panel->confirmButton()->isEnabled());
            // Kept in a local because the panel is reachable only inside the callback, while the
            // comparison comes after pickAndSend() returns.
            buttonText = panel->confirmButton()->text();
            QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
        },
        [] { FilePicker::pickAndSend(); });

    QCOMPARE(buttonText, QStringLiteral("Send"));
    // The whole selection goes out as one send, not one per item, so there is a single service and
    // a single history entry.
    QCOMPARE(m_sharing->made.size(), 1);
    QList<QUrl> expected;
    for (const QString &name : std::as_const(sent))
        expected << QUrl::fromLocalFile(m_folder + QLatin1Char('/') + name);
    QCOMPARE(m_sharing->made.first()->performed, expected);
    QCOMPARE(Sender::shared().history().size(), 1);
    QCOMPARE(Sender::shared().history().first().names, sent);
}

void TestFilePicker::cancelSendsNothing()
{
    whilePanelOpen(
        [&](FilePickerDialog *panel) {
            QVERIFY(showFolder(panel, m_folder));
            // Something is selected before cancelling, so an empty result comes from the cancel
            // and not from a lack of items.
            click(panel, QStringLiteral("a.txt"));
            QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        },
        [] { FilePicker::pickAndSend(); });
    QVERIFY(m_sharing->made.isEmpty());
    QVERIFY(Sender::shared().history().isEmpty());

    // Escape cancels too.
    whilePanelOpen(
        [&](FilePickerDialog *panel) {
            QVERIFY(showFolder(panel, m_folder));
            click(panel, QStringLiteral("a.txt"));
            QTest::keyClick(panel->list(), Qt::Key_Escape);
        },
        [] { FilePicker::pickAndSend(); });
    QVERIFY(m_sharing->made.isEmpty());
}

void TestFilePicker::confirmWaitsForASelection()
{
    // Shown without a modal loop, so the test can run straight through and look at the button
    // between clicks.
    FilePickerDialog panel(QStringLiteral("Send"));
    panel.show();
    QVERIFY(showFolder(&panel, m_folder));
    QVERIFY(!panel.confirmButton()->isEnabled());
    click(&panel, QStringLiteral("a.txt"));
    QVERIFY(panel.confirmButton()->isEnabled());
    // Ctrl-clicking the only selected item again leaves nothing to send.
    click(&panel, QStringLiteral("a.txt"), Qt::ControlModifier);
    QVERIFY(!panel.confirmButton()->isEnabled());
    // A selection made in one folder does not travel into another.
    click(&panel, QStringLiteral("b.pdf"));
    QVERIFY(showFolder(&panel, m_folder + QStringLiteral("/Photos")));
    QVERIFY(panel.chosen().isEmpty());
    QVERIFY(!panel.confirmButton()->isEnabled());
}

void TestFilePicker::doubleClickOpensAFolder()
{
    const QString inner = m_folder + QStringLiteral("/Slides/deck.key");
    // Opening for writing creates the file. It has to exist before the folder is listed, or there
    // would be no row to double click.
    QFile f(inner);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    whilePanelOpen(
        [&](FilePickerDialog *panel) {
            QVERIFY(showFolder(panel, m_folder));
            doubleClick(panel, QStringLiteral("Slides"));
            QTRY_COMPARE(panel->folder(), m_folder + QStringLiteral("/Slides"));
            QVERIFY(panel->isVisible()); // opening a folder sends nothing
            // The folder is already open; the call is repeated for its wait, so that the row for
            // deck.key exists before it is clicked.
            QVERIFY(showFolder(panel, panel->folder()));
            // A double click on a file sends it.
            doubleClick(panel, QStringLiteral("deck.key"));
        },
        [] { FilePicker::pickAndSend(); });
    // The sample folder is shared, so the extra file is removed before the checks, which could end
    // the test early.
    QFile::remove(inner);
    QCOMPARE(m_sharing->made.size(), 1);
    QCOMPARE(m_sharing->made.first()->performed, QList<QUrl> { QUrl::fromLocalFile(inner) });
}

void TestFilePicker::typedPathOpensAFolder()
{
    FilePickerDialog panel(QStringLiteral("Send"));
    panel.show();
    QVERIFY(showFolder(&panel, m_folder));
    // With a.txt selected the panel could be confirmed, so a Return wrongly taken as confirmation
    // would show up in the accepted spy.
    click(&panel, QStringLiteral("a.txt"));
    QSignalSpy accepted(&panel, &QDialog::accepted);
    // Return in the path field opens the folder typed there and never sends the selection.
    panel.pathField()->setText(QStringLiteral("Photos"));
    // A relative name is resolved against the folder now open, so "Photos" leads to the Photos
    // folder inside the sample folder.
    QTest::keyClick(panel.pathField(), Qt::Key_Return);
    QCOMPARE(panel.folder(), m_folder + QStringLiteral("/Photos"));
    panel.pathField()->setText(QStringLiteral("/no/such/folder"));
    QTest::keyClick(panel.pathField(), Qt::Key_Return);
    // A path that does not exist leaves the folder as it was, and the field goes back to showing
    // that folder in place of the bad text.
    QCOMPARE(panel.folder(), m_folder + QStringLiteral("/Photos"));
    QCOMPARE(panel.pathField()->text(), m_folder + QStringLiteral("/Photos"));
    QVERIFY(accepted.isEmpty());
    QVERIFY(panel.isVisible());
}

// Files and folders look different: the desktop's icons, a size for files and a kind for each.
void TestFilePicker::rowsShowIconsSizesAndKinds()
{
    FilePickerDialog panel(QStringLiteral("Send"));
    panel.show();
    QVERIFY(showFolder(&panel, m_folder));
    QSortFilterProxyModel *shown = panel.shown();
    const QModelIndex file = row(&panel, QStringLiteral("a.txt"));
    const QModelIndex folder = row(&panel, QStringLiteral("Photos"));
    QVERIFY(file.isValid() && folder.isValid());
    // Reads another column of the same row: 0 is the name, 1 the size and 2 the kind. The parent
    // index is kept because rows are numbered within their parent.
    const auto cell = [shown](const QModelIndex &index, int column, int role = Qt::DisplayRole) {
        return shown->index(index.row(), column, index.parent()).data(role);
    };
    const QIcon fileIcon = cell(file, 0, Qt::DecorationRole).value<QIcon>();
    const QIcon folderIcon = cell(folder, 0, Qt::DecorationRole).value<QIcon>();
    QVERIFY(!fileIcon.isNull());
    QVERIFY(!folderIcon.isNull());
    // QIcon has no equality operator, so the two icons are compared by the pixels they draw at 16
    // px.
    QVERIFY(fileIcon.pixmap(16).toImage() != folderIcon.pixmap(16).toImage());
    QVERIFY(!cell(file, 1).toString().isEmpty()); // one byte
    QVERIFY(cell(folder, 1).toString().isEmpty());
    QCOMPARE(cell(folder, 2).toString(), QStringLiteral("Folder"));
    QVERIFY(!cell(file, 2).toString().isEmpty());
    QVERIFY(cell(file, 2).toString() != QStringLiteral("Folder"));
    QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QCOMPARE(shown->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Kind"));
    // The name, size and kind columns are shown, the name the widest.
    QTreeView *list = panel.list();
    QVERIFY(!list->isColumnHidden(1) && !list->isColumnHidden(2));
    QVERIFY(list->columnWidth(0) > list->columnWidth(2));
    QVERIFY(list->header()->isVisible());
    // Selects a row so that the saved picture shows a selection. Only the saving is checked, not
    // how the picture looks.
    click(&panel, QStringLiteral("b.pdf"));
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    QVERIFY(panel.grab().save(dir + QStringLiteral("/picker-en.png")));
}

// A fresh home holds the stand-ins' hidden Library folder and dot files: neither is listed until
// Ctrl+H asks for hidden items, and Ctrl+H again hides them.
void TestFilePicker::hiddenItemsWaitForCtrlH()
{
    const QString home = QDir::homePath();
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Library/Preferences")));
    QFile dot(home + QStringLiteral("/.secret"));
    QVERIFY(dot.open(QIODevice::WriteOnly));
    dot.close();
    FilePickerDialog panel(QStringLiteral("Send"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    // showFolder would not work here: "Library" has no leading dot, so QDir counts it while the
    // panel leaves it out, and the row count would never match. The test sets the folder itself
    // and polls for names.
    panel.setFolder(home);
    const auto names = [&panel] {
        QStringList out;
        const QModelIndex root = panel.list()->rootIndex();
        for (int i = 0; i < panel.shown()->rowCount(root); ++i)
            out << panel.shown()->index(i, 0, root).data().toString();
        return out;
    };
    // Waits for a visible entry first. Otherwise the two checks for absent names would also pass
    // on a list that has not loaded yet.
    QTRY_VERIFY(names().contains(QStringLiteral("pick")));
    QVERIFY(!names().contains(QStringLiteral("Library")));
    QVERIFY(!names().contains(QStringLiteral(".secret")));
    QVERIFY(!panel.showsHidden());

    QTest::keyClick(panel.list(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(panel.showsHidden());
    QTRY_VERIFY(names().contains(QStringLiteral("Library")) && names().contains(QStringLiteral(".secret")));
    QTest::keyClick(panel.list(), Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(!names().contains(QStringLiteral("Library")) && !names().contains(QStringLiteral(".secret")));
    QVERIFY(names().contains(QStringLiteral("pick")));
}

void TestFilePicker::keyboardTypesAPathThenSends_data()
{
    QTest::addColumn<QString>("typed"); // "~" stands for the home folder as typed
    QTest::addColumn<QString>("folder"); // relative to the test folder
    QTest::addColumn<QStringList>("sent");
    // "<pick>" is replaced by the sample folder's full path when the test runs. An empty folder
    // column means the sample folder itself, and an empty sent list marks a typed path that is a
    // folder.
    QTest::newRow("a file from /") << QStringLiteral("<pick>/b.pdf") << QString() << QStringList { "b.pdf" };
    QTest::newRow("a file from ~") << QStringLiteral("~/pick/c.png") << QString() << QStringList { "c.png" };
    QTest::newRow("a folder from ~") << QStringLiteral("~/pick/Photos") << QStringLiteral("/Photos") << QStringList {};
}

// A keyboard user types a path into the list: the first "/" or "~" opens the location field;
// Return there selects the file (or opens the folder) typed, and a further Return sends it.
void TestFilePicker::keyboardTypesAPathThenSends()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QStringList, sent);
    typed.replace(QStringLiteral("<pick>"), m_folder);
    // The rows typed with "~/pick" reach the sample folder only if it lies directly under the home
    // folder, so this is checked first.
    QVERIFY(m_folder.startsWith(QDir::homePath() + QStringLiteral("/pick")));
    whilePanelOpen(
        [&](FilePickerDialog *panel) {
            QVERIFY(QTest::qWaitForWindowActive(panel));
            // Starts in a different folder from every row's target, so the later folder check
            // proves that the typed path was followed.
            QVERIFY(showFolder(panel, m_folder + QStringLiteral("/Slides")));
            panel->list()->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), panel->list());
            // Only the first character goes to the list; the rest goes to whichever widget has
            // focus by then. For "~/pick/c.png" that is "~", then "/pick/c.png", and the full text
            // must result, with the first character neither lost, doubled nor overwritten.
            QTest::keyClicks(panel->list(), typed.left(1));
            QCOMPARE(QApplication::focusWidget(), panel->pathField());
            QCOMPARE(panel->pathField()->text(), typed.left(1));
            QTest::keyClicks(QApplication::focusWidget(), typed.mid(1));
            QCOMPARE(panel->pathField()->text(), typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(panel->isVisible());
            QCOMPARE(panel->folder(), m_folder + folder);
            // Focus must return to the list, because the next Return is sent to the focused widget
            // and there it means send, not open a path.
            QCOMPARE(QApplication::focusWidget(), panel->list());
            QList<QUrl> selected;
            for (const QString &name : std::as_const(sent))
                selected << QUrl::fromLocalFile(m_folder + QLatin1Char('/') + name);
            // Polled because the listing is loaded in the background, so the selection may follow
            // the change of folder with a delay.
            QTRY_COMPARE(panel->chosen(), selected);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (sent.isEmpty()) {
                // Nothing selected in the opened folder: Return sends nothing.
                QVERIFY(panel->isVisible());
                QTest::keyClick(panel->list(), Qt::Key_Escape);
            }
        },
        [] { FilePicker::pickAndSend(); });
    if (sent.isEmpty()) {
        QVERIFY(m_sharing->made.isEmpty());
        return;
    }
    QCOMPARE(m_sharing->made.size(), 1);
    QCOMPARE(m_sharing->made.first()->performed,
        QList<QUrl> { QUrl::fromLocalFile(m_folder + QLatin1Char('/') + sent.first()) });
}

void TestFilePicker::placesOpenTheirFolders()
{
    FilePickerDialog panel(QStringLiteral("Send"));
    panel.show();
    QVERIFY(showFolder(&panel, m_folder));
    // findChild() returns null if no child has both this object name and this type, hence the
    // check before use.
    auto *places = panel.findChild<QTreeWidget *>(QStringLiteral("picker.places"));
    QVERIFY(places);
    const auto clickPlace = [places](int index) {
        QTreeWidgetItem *item = places->topLevelItem(index);
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {}, places->visualItemRect(item).center());
    };
    clickPlace(places->topLevelItemCount() - 1); // the whole computer, last
    // No wait is needed: folder() changes at once, and only the listing arrives later.
    QCOMPARE(panel.folder(), QStringLiteral("/"));
    clickPlace(0); // the home folder, first
    QCOMPARE(panel.folder(), QDir::cleanPath(QDir::homePath()));
}

void TestFilePicker::russianConfirmTitle()
{
    // Set before the panel is created, since the button titles are read as soon as it shows.
    L::setForTesting(true);
    QString buttonText;
    QString cancelText;
    whilePanelOpen(
        [&](FilePickerDialog *panel) {
            buttonText = panel->confirmButton()->text();
            cancelText = panel->cancelButton()->text();
            QVERIFY(showFolder(panel, m_folder));
            click(panel, QStringLiteral("a.txt"));
            click(panel, QStringLiteral("Photos"), Qt::ControlModifier);
            // Sizes and kinds speak the app's language too, whatever the desktop's is.
            const QModelIndex file = row(panel, QStringLiteral("a.txt"));
            const auto cell = [panel, file](int column) {
                return panel->shown()->index(file.row(), column, file.parent()).data().toString();
            };
            QCOMPARE(cell(1), QStringLiteral("1 байт"));
            // Under a Russian default locale the exact kind text is left unchecked, while the size
            // is compared in either case.
            if (QLocale().language() != QLocale::Russian)
                QCOMPARE(cell(2), QStringLiteral("Файл TXT"));
            const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
            QDir().mkpath(dir);
            QVERIFY(panel->grab().save(dir + QStringLiteral("/picker-ru.png")));
            panel->reject();
        },
        [] { FilePicker::pickAndSend(); });
    QCOMPARE(buttonText, QStringLiteral("Отправить"));
    QCOMPARE(cancelText, QStringLiteral("Отменить"));
}

void TestFilePicker::sizesInTheAppsLanguage_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // Russian plurals follow the last digits: 2 and 22 take "байта", 5 takes "байт", and 11, 12
    // and 112 also take "байт" although they end in 1 or 2.
    QTest::newRow("nothing") << qint64(0) << "0 bytes" << "0 байт";
    QTest::newRow("one") << qint64(1) << "1 byte" << "1 байт";
    QTest::newRow("two") << qint64(2) << "2 bytes" << "2 байта";
    QTest::newRow("five") << qint64(5) << "5 bytes" << "5 байт";
    QTest::newRow("eleven") << qint64(11) << "11 bytes" << "11 байт";
    QTest::newRow("twelve") << qint64(12) << "12 bytes" << "12 байт";
    QTest::newRow("twenty-two") << qint64(22) << "22 bytes" << "22 байта";
    QTest::newRow("one hundred twelve") << qint64(112) << "112 bytes" << "112 байт";
    QTest::newRow("999") << qint64(999) << "999 bytes" << "999 байт";
    // Units step by 1000, not 1024. A zero decimal is dropped, so this is "1 KB" and not "1.0 KB",
    // and Russian writes the decimal separator as a comma.
    QTest::newRow("a thousand") << qint64(1000) << "1 KB" << "1 КБ";
    QTest::newRow("one and a half") << qint64(1500) << "1.5 KB" << "1,5 КБ";
    QTest::newRow("twelve thousand") << qint64(12'345) << "12 KB" << "12 КБ";
    // 999,960 bytes is 999.96 KB, which would round to 1000 KB; the text must move up to the next
    // unit instead.
    QTest::newRow("just under a megabyte") << qint64(999'960) << "1 MB" << "1 МБ";
    QTest::newRow("megabytes") << qint64(2'500'000) << "2.5 MB" << "2,5 МБ";
    // Too large for 32 bits, which is why the column is qint64.
    QTest::newRow("gigabytes") << qint64(4'700'000'000) << "4.7 GB" << "4,7 ГБ";
}

void TestFilePicker::sizesInTheAppsLanguage()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // The language is passed in, so each row checks both texts without touching the app's language
    // setting.
    QCOMPARE(FilePicker::sizeText(bytes, false), english);
    QCOMPARE(FilePicker::sizeText(bytes, true), russian);
}

QTEST_MAIN(TestFilePicker)
#include "tst_filepicker.moc"
