/*
 * Fills the window with its longest texts and checks the result by geometry and by pixels. publish
 * turns a state name into a ScanResult for the shared AirDropState, and the tests put history and
 * messages into the shared Sender. A RootView built after that shows the content, and overflowing
 * measures the widgets of its Home tab. Texts are chosen while publishing, so the language must be
 * set first. The shared objects keep their content between rows, so a test sets what it depends on
 * before it opens the window.
 */
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/MainView.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/ui/Buttons.h"
#include "support/FakeSharingService.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

// The Home tab fits its window: long texts wrap within the width in both languages, at the
// default width and at the smallest, whatever the header says.
class TestWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void homeFitsTheWidth_data();
    void homeFitsTheWidth();
    void russianPictures_data();
    void russianPictures();
    void borderedButtonsShowTheirEdge_data();
    void borderedButtonsShowTheirEdge();

private:
    // Puts the state into a header state by name, with the texts of the current language.
    static void publish(const QString &state);
    // Every visible child of the Home tab that reaches past the viewport's right edge, or whose
    // one-line text is cut.
    static QStringList overflowing(RootView &root);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
};

void TestWindowFit::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    GlassLook::setKeyPrefix(QStringLiteral("airdrop."));
    m_services = std::make_unique<ServiceDoubles>();
}

void TestWindowFit::cleanupTestCase()
{
    m_services.reset();
    m_home.reset();
}

void TestWindowFit::cleanup()
{
    // Forces English rather than dropping the override, so the button test, which sets no language
    // itself, gets English texts after a Russian row.
    L::setForTesting(false);
    GlassLook::shared().setTheme(QStringLiteral("system"));
}

// A name is a visibility, then usually a dash and how much is wrong: "contacts-several" gives
// Visibility::contacts with five rows that warn or fail. "off" and "scanning" stand alone.
void TestWindowFit::publish(const QString &state)
{
    ScanResult result;
    result.known = true;
    if (state == QLatin1String("scanning")) {
        AirDropState::shared().publishForTesting(result); // no checks yet
        return;
    }
    const bool ru = L::ru();
    const auto t = [ru](const char *russian, const char *english) { return QString::fromUtf8(ru ? russian : english); };
    // A name that begins with neither "off" nor "everyone" falls through to contacts.
    result.vis = state.startsWith(QLatin1String("off")) ? Visibility::off
        : state.startsWith(QLatin1String("everyone"))   ? Visibility::everyone
                                                        : Visibility::contacts;
    struct Row {
        const char *id;
        QString title;
        QString detail;
    };
    const QList<Row> rows {
        { "vis", t("Видимость AirDrop", "AirDrop visibility"),
            t("Только контакты: телефон, которого нет в ваших контактах, вас не увидит.",
                "Contacts Only: a phone that isn't in your Contacts won't see you.") },
        { "wifi", t("Wi-Fi", "Wi-Fi"),
            t("Wi-Fi выключен — без него AirDrop не работает.", "Wi-Fi is off — AirDrop needs it.") },
        { "bt", t("Bluetooth", "Bluetooth"),
            t("Bluetooth выключен — телефон не найдёт Мак.", "Bluetooth is off — the phone can't find the Mac.") },
        { "fw", t("Брандмауэр", "Firewall"),
            t("Брандмауэр блокирует все входящие подключения — AirDrop не дойдёт.",
                "The firewall blocks all incoming connections — AirDrop can't get through.") },
        { "hot", t("Общий доступ к интернету", "Internet Sharing"),
            t("Общий доступ к интернету включён — он занимает Wi-Fi и мешает AirDrop.",
                "Internet Sharing is on — it occupies Wi-Fi and interferes with AirDrop.") },
        { "focus", t("Фокус / «Не беспокоить»", "Focus / Do Not Disturb"),
            t("Фокус включён — уведомления о файлах могут не показываться.",
                "Focus is on — incoming file alerts may be hidden.") },
    };
    // The rows that warn or fail in each state; the rest are fine.
    QMap<QString, Level> levels;
    // "off" is compared whole and the others by their ending. A "-none" name matches no branch, so
    // the map stays empty and the checks come out as ok.
    if (state == QLatin1String("off"))
        levels = { { QStringLiteral("vis"), Level::bad } };
    else if (state.endsWith(QLatin1String("-one")))
        levels = { { QStringLiteral("vis"), Level::warn } };
    else if (state.endsWith(QLatin1String("-several")))
        levels = { { QStringLiteral("vis"), Level::warn }, { QStringLiteral("bt"), Level::warn },
            { QStringLiteral("fw"), Level::bad }, { QStringLiteral("hot"), Level::warn },
            { QStringLiteral("focus"), Level::warn } };
    for (const Row &r : rows) {
        Check c;
        c.id = QLatin1String(r.id);
        c.title = r.title;
        // A row missing from the map is fine: in "contacts-several" that is wifi alone.
        c.level = levels.value(c.id, Level::ok);
        // The detail is set even for rows that are ok, so the long sentences are part of the
        // result whatever the levels are.
        c.detail = r.detail;
        result.checks << c;
    }
    AirDropState::shared().publishForTesting(result);
}

// Walks the Home tab and returns one sentence per problem, so an empty list means that it fits. It
// looks at width alone; the page may be taller than the window, since it scrolls.
QStringList TestWindowFit::overflowing(RootView &root)
{
    QWidget *viewport = root.scroll()->viewport();
    QWidget *home = root.findChild<MainView *>();
    QStringList found;
    const int right = viewport->width();
    QList<QWidget *> widgets = home->findChildren<QWidget *>();
    // findChildren leaves out the widget it starts from, so the tab itself is added by hand.
    widgets.prepend(home);
    for (QWidget *w : std::as_const(widgets)) {
        // isVisibleTo leaves out hidden widgets but keeps those merely scrolled out of sight. A
        // widget that is a window of its own isn't bound to the viewport's width.
        if (!w->isVisibleTo(&root) || w->isWindow() || w->parentWidget() == nullptr)
            continue;
        const QString name
            = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // This is the point just past the widget's right side, so touching the limit is allowed:
        // with a viewport of 460, a widget at 20 may be 440 wide, and 441 is reported.
        const int edge = w->mapTo(viewport, QPoint(w->width(), 0)).x();
        if (edge > right)
            found << QStringLiteral("%1 ends at %2 of %3").arg(name).arg(edge).arg(right);
        // A text that does not wrap must have the room for all of it.
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
            // Measures the text as one line in the label's own font and compares it with the space
            // inside the label's margins. A text of 120 in a space of 118 is reported as "cut: 118
            // of 120".
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            if (needed > label->contentsRect().width())
                found << QStringLiteral("%1 \"%2\" cut: %3 of %4")
                             .arg(name, label->text())
                             .arg(label->contentsRect().width())
                             .arg(needed);
        }
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->width() < button->sizeHint().width())
            found << QStringLiteral("%1 \"%2\" squeezed").arg(name, button->text());
    }
    return found;
}

// Two languages, two widths and eight states make 32 rows, with tags such as
// ru-460-contacts-several.
void TestWindowFit::homeFitsTheWidth_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("state");
    const QStringList states { QStringLiteral("scanning"), QStringLiteral("off"), QStringLiteral("contacts-none"),
        QStringLiteral("contacts-one"), QStringLiteral("contacts-several"), QStringLiteral("everyone-none"),
        QStringLiteral("everyone-one"), QStringLiteral("everyone-several") };
    for (const bool russian : { false, true }) {
        for (const int width : { 460, 540 }) {
            for (const QString &state : states) {
                const QString tag = QStringLiteral("%1-%2-%3").arg(russian ? "ru" : "en").arg(width).arg(state);
                QTest::newRow(qPrintable(tag)) << russian << width << state;
            }
        }
    }
}

void TestWindowFit::homeFitsTheWidth()
{
    QFETCH(bool, russian);
    QFETCH(int, width);
    QFETCH(QString, state);
    // The language comes before publish, which picks its texts by it at the moment of the call.
    L::setForTesting(russian);
    publish(state);
    // A history with a long name and a failure message under the drop zone: the longest content.
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime(QDate(2026, 3, 4), QTime(18, 30));
    entry.names = QStringList { QStringLiteral("Отчёт о поездке на конференцию в Санкт-Петербург, черновик.pdf") };
    entry.paths = QStringList { QStringLiteral("/nowhere/") + entry.names.first() };
    Sender::shared().setHistory({ entry });
    {
        // The fake is needed just for the send. The failure message stays in the shared Sender
        // after this block ends, so the window built later shows it.
        FakeSharing unavailable(false);
        const QString file = QDir::temp().filePath(QStringLiteral("fit.txt"));
        QFile f(file);
        // The file has to exist, so that the send fails for want of AirDrop and not for want of a
        // file.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Sender::shared().send({ QUrl::fromLocalFile(file) });
        QFile::remove(file);
    }
    // Without a message the drop zone would be shorter and the row would pass without testing the
    // longest content.
    QVERIFY(Sender::shared().message());

    RootView root;
    root.resize(width, 640);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QTest::qWait(20);
    // A window held at another width, by its minimum size for example, would make the measurements
    // below meaningless.
    QCOMPARE(root.width(), width);
    const QStringList found = overflowing(root);
    if (!found.isEmpty())
        QFAIL(qPrintable(found.join(QStringLiteral("; "))));
}

void TestWindowFit::russianPictures_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark");
}

// Saves the top and the end of the Russian page at the smallest width in each theme, after
// checking that nothing overflows.
void TestWindowFit::russianPictures()
{
    QFETCH(QString, theme);
    L::setForTesting(true);
    // The state with the most rows that warn or fail.
    publish(QStringLiteral("contacts-several"));
    Sender::shared().setHistory({});
    GlassLook::shared().setTheme(theme);
    RootView root;
    root.resize(460, 640);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QTest::qWait(50);
    QVERIFY(overflowing(root).isEmpty());

    const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    QVERIFY(root.grab().save(dir + QStringLiteral("/home-ru-460-") + theme + QStringLiteral(".png")));
    // The maximum is the last scroll position, so the second picture shows the end of the page.
    root.scroll()->verticalScrollBar()->setValue(root.scroll()->verticalScrollBar()->maximum());
    QTest::qWait(20);
    QVERIFY(root.grab().save(dir + QStringLiteral("/home-ru-460-end-") + theme + QStringLiteral(".png")));
}

void TestWindowFit::borderedButtonsShowTheirEdge_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("button");
    // Two themes and five buttons make ten rows, tagged like dark-diag.row.fix.
    for (const QString &theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
        for (const char *button :
            { "home.check", "visibility.finder", "visibility.downloads", "diag.row.fix", "history.row.again" })
            QTest::newRow(qPrintable(theme + QLatin1Char('-') + QLatin1String(button))) << theme << button;
    }
}

// Compares the colours on both sides of a button's left edge in a picture of the window, then
// checks the button's style and label size.
void TestWindowFit::borderedButtonsShowTheirEdge()
{
    QFETCH(QString, theme);
    QFETCH(QString, button);
    // Together with the history entry below, this state supplies the buttons that exist in list
    // rows: the fix of the one warning and the "again" of a sent file.
    publish(QStringLiteral("contacts-one"));
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime(QDate(2026, 3, 4), QTime(18, 30));
    entry.names = QStringList { QStringLiteral("Slides") };
    entry.paths = QStringList { QStringLiteral("/nowhere/Slides") };
    Sender::shared().setHistory({ entry });
    GlassLook::shared().setTheme(theme);
    RootView root;
    root.resize(540, 2000); // everything in view
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QTest::qWait(20);
    QWidget *target = nullptr;
    // Several widgets can share a name, such as one fix button per row, and some are hidden. The
    // last one showing is used.
    for (QWidget *w : root.findChildren<QWidget *>(button)) {
        if (w->isVisibleTo(&root))
            target = w;
    }
    QVERIFY(target);
    const QImage picture = root.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QPoint origin = target->mapTo(&root, QPoint(0, 0));
    // Widget positions are in logical pixels and the picture is in device pixels: at a ratio of 2,
    // x = 40 is read at 80.
    const auto at = [&](int x, int y) { return picture.pixelColor(QPoint(int(x * ratio), int(y * ratio))); };
    // Across the left edge, halfway down: the card just outside, the button's edge, its face inside.
    const int y = origin.y() + target->height() / 2;
    // For a button that starts at x = 40 the three samples lie at 37, 40 and 44.
    const QColor outside = at(origin.x() - 3, y);
    const QColor edge = at(origin.x(), y);
    const QColor face = at(origin.x() + 4, y);
    // The largest difference in a single channel: (250, 250, 250) against (240, 235, 226) gives
    // 10, 15 and 24, so 24, which is just enough for an edge.
    const auto apart = [](const QColor &a, const QColor &b) {
        return std::max(
            { std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
    };
    // Either the face or at least its edge stands apart from the card.
    QVERIFY2(apart(outside, edge) >= 24 || apart(outside, face) >= 12,
        qPrintable(QStringLiteral("card %1, edge %2, face %3").arg(outside.name(), edge.name(), face.name())));
    // The kit's secondary style gives them their edge whatever the desktop's own style draws; the
    // small control size has the smaller label.
    auto *asButton = qobject_cast<QAbstractButton *>(target);
    // The two buttons inside list rows use the small size. For them the test asks just for a style
    // other than the application's, and for a label of 11 instead of 13.
    const bool small = button == QLatin1String("diag.row.fix") || button == QLatin1String("history.row.again");
    if (!small)
        QCOMPARE(asButton->style(), static_cast<QStyle *>(VLSecondaryButtonStyle::vlSecondary()));
    QVERIFY(asButton->style() != QApplication::style());
    // pixelSize is -1 for a font set in points, and then the rounded point size is compared
    // instead.
    QCOMPARE(asButton->font().pixelSize() > 0 ? asButton->font().pixelSize() : qRound(asButton->font().pointSizeF()),
        small ? 11 : 13);
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
