/*
 * Builds a steps panel from a made-up session, lays it over a background in a narrow host window
 * and saves a grab of it as a PNG. Each data row picks a session state, colour scheme, language
 * and text scale, and the row's values also name the picture. Session times count from one fixed
 * start and the panel's clock is fixed too, so elapsed times do not depend on when the test runs.
 * Language and text scale are global and are set before the panel is built.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/steps/views/AppActive.h"
#include "Velmora/steps/views/StepsPanel.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SymbolIcons.h"

#include <QAbstractButton>
#include <QDir>
#include <QStackedLayout>
#include <QTest>
#include <QTextEdit>

#include <memory>

// Pictures of the steps panel for people to look at, under the build folder's "shots": one per
// kind of session, light and dark, English and Russian, at the smallest width with ordinary
// text and with the largest text. Each picture is checked for being drawn at all.
class TestStepsShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void panels_data();
    void panels();

private:
    QString m_folder;
};

namespace {

// Milliseconds since the epoch, kept as double like the times in the session state; a value this
// size is still exact.
constexpr double T0 = 1.7e12;

// The parameters are ordered differently from the struct, where status comes after title and
// detail. The last two members stay empty here, and snapshot sets start and end on the steps that
// need them.
VLStep step(int i, const QString &status, const QString &title, const QString &detail = {})
{
    VLStep s { QStringLiteral("p%1").arg(i), title, detail, status, {}, {} };
    return s;
}

// Two steps done, one current, two waiting. snapshot reaches into the first three by index, so
// reordering or shortening this list means changing it as well.
QList<VLStep> plan()
{
    return {
        step(1, QStringLiteral("done"), QStringLiteral("Читаю задачу и код")),
        step(2, QStringLiteral("done"), QStringLiteral("Правлю сборку"), QStringLiteral("CMakeLists.txt, Steps.cpp")),
        step(3, QStringLiteral("now"), QStringLiteral("Пишу тесты панели"), QStringLiteral("tst_stepspanel.cpp")),
        step(4, QStringLiteral("wait"), QStringLiteral("Смотрю картинки")),
        step(5, QStringLiteral("wait"), QStringLiteral("Отчёт")),
    };
}

// Fills in a running session 50 seconds old and then alters it by name. "waiting" changes only the
// phase, and an unknown name returns the base state unaltered.
VLStepsState snapshot(const QString &name)
{
    VLStepsState s;
    s.source = QStringLiteral("plan");
    s.phase = QStringLiteral("running");
    s.started = T0;
    s.last = T0 + 50000;
    s.steps = plan();
    s.steps[0].start = T0;
    s.steps[0].end = T0 + 20000;
    s.steps[1].start = T0 + 20000;
    s.steps[1].end = T0 + 45000;
    s.steps[2].start = T0 + 45000;
    s.percent = 42.5;
    s.activity = VLStepActivity { QStringLiteral("Читаю tests/stepsui/tst_stepspanel.cpp"), T0 + 50000,
        QStringLiteral("Read") };
    s.log = { VLStepLog { 1, T0, QStringLiteral("note"), QStringLiteral("Начало") },
        VLStepLog { 2, T0 + 20000, QStringLiteral("tool"), QStringLiteral("Правлю CMakeLists.txt") },
        VLStepLog { 3, T0 + 45000, QStringLiteral("ok"), QStringLiteral("Готово") } };
    if (name == u"stall") {
        // Quiet for 5:55 while a long command runs.
        s.percent.reset();
        // The activity began at T0 + 45000 and the panel's clock stands at T0 + 400000, so 355
        // seconds have passed, which is 5:55.
        s.activity
            = VLStepActivity { QStringLiteral("Команда: cmake --build build"), T0 + 45000, QStringLiteral("Bash") };
    } else if (name == u"running") {
        // Five seconds before the panel's clock, so this session counts as recently heard from,
        // unlike the stalled one.
        s.last = T0 + 395000;
    } else if (name == u"waiting") {
        s.phase = QStringLiteral("waiting");
    } else if (name == u"error") {
        s.phase = QStringLiteral("error");
        s.ended = T0 + 60000;
        // The step that was current fails at the moment the session ends; the two after it stay
        // waiting and the percent stays at 42.5.
        s.steps[2].status = QStringLiteral("error");
        s.steps[2].end = T0 + 60000;
    } else if (name == u"done") {
        s.phase = QStringLiteral("done");
        s.ended = T0 + 90000;
        s.percent = 100;
        // Drops the two waiting steps so that a finished session holds finished steps only.
        s.steps.resize(3);
        s.steps[2].status = QStringLiteral("done");
        s.steps[2].end = T0 + 90000;
    } else if (name == u"log") {
        s.log.clear();
        const char *kinds[] = { "note", "text", "tool", "ok", "err" };
        // Entries are 200 ms apart, so the 250th falls on T0 + 50000, the same as s.last. The
        // kinds repeat every five, 50 of each, starting with "text" because n starts at 1. The
        // literal tags in the text let the picture show whether they are taken as markup.
        for (int n = 1; n <= 250; ++n)
            s.log << VLStepLog { n, T0 + n * 200, QString::fromLatin1(kinds[n % 5]),
                QStringLiteral("строка %1 <b>не разметка</b> — длинный текст, который переносится по ширине").arg(n) };
    }
    return s;
}

} // namespace

void TestStepsShots::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    // Still pictures: nothing animates.
    VLAppActive::shared().setActiveForTesting(false);
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    // Falls back to the current directory when the variable is unset or empty. mkpath also
    // succeeds if the folder exists, so a new run overwrites pictures of the same name.
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(m_folder));
}

// Runs after each row, since the text scale set by panels lives in a shared object and would carry
// over.
void TestStepsShots::cleanup()
{
    Look::shared().reset();
}

// 6 states by 2 schemes by 2 languages by 2 scales make 48 rows. A row named log-dark-ru-large
// saves stepspanel-log-dark-ru-large.png.
void TestStepsShots::panels_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("scale");
    for (const char *f : { "running", "stall", "waiting", "error", "done", "log" }) {
        for (bool dark : { false, true }) {
            for (const char *lang : { "en", "ru" }) {
                for (double scale : { 1.0, 1.4 }) {
                    QTest::addRow("%s-%s-%s-%s", f, dark ? "dark" : "light", lang, scale > 1 ? "large" : "small")
                        << QString::fromLatin1(f) << dark << QString::fromLatin1(lang) << scale;
                }
            }
        }
    }
}

void TestStepsShots::panels()
{
    QFETCH(QString, fixture);
    QFETCH(bool, dark);
    QFETCH(QString, language);
    QFETCH(double, scale);
    VL::setLanguage(language);
    Look::shared().setTextScale(scale);

    VLStepsPanel::Callbacks callbacks;
    // The error session gets only the continue action, whose button takes the focus further down.
    // The others get three empty actions, and the second callback is left unset.
    if (fixture == u"error")
        callbacks.onContinue = [] {};
    else
        callbacks = { [] {}, {}, [] {}, [] {} };
    auto *panel
        = new VLStepsPanel(snapshot(fixture), QStringLiteral("Tossline"), QColor(10, 132, 255), 5, false, callbacks);
    // Replaces the clock after construction, so the panel needs the refresh below to show times
    // counted to T0 + 400000.
    panel->clock().setForTesting([] { return QDateTime::fromMSecsSinceEpoch(qint64(T0 + 400000)); });

    // Owns everything below: the layouts make the background, page and panel its descendants, so
    // the raw pointers need no delete.
    auto host = std::make_unique<QWidget>();
    VLEnvironment::setColorScheme(host.get(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *stack = new QStackedLayout(host.get());
    // StackAll keeps both layers visible, and setCurrentWidget raises the page above the
    // background.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(new VLBackground);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Leaves the card 336 of the host's 360.
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(panel);
    column->addStretch(1);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    // The smallest width a host gives the card.
    host->resize(360, 100);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    panel->refresh();
    if (fixture == u"log")
        QTest::mouseClick(panel->findChild<QAbstractButton *>(QStringLiteral("logButton")), Qt::LeftButton);
    // Focus on the first banner button, or on the collapse button, so the picture shows it.
    QAbstractButton *focus = panel->findChild<QAbstractButton *>(QStringLiteral("waitMore"));
    // The button may be missing or merely hidden, and a hidden one cannot show focus.
    if (!focus || !focus->isVisible())
        focus = panel->findChild<QAbstractButton *>(
            fixture == u"error" ? QStringLiteral("continue") : QStringLiteral("collapse"));
    host->activateWindow();
    // The Tab reason makes this count as keyboard focus, for styles that draw the focus ring only
    // then. The window is activated first because focus shows in an active window.
    focus->setFocus(Qt::TabFocusReason);
    // The height is taken only now, after the log may have opened, and the pending events are
    // handled so the new layout is in place before the grab.
    host->resize(360, host->sizeHint().height() + 24);
    QCoreApplication::processEvents();
    panel->refresh();

    const QImage image = host->grab().toImage();
    const QString name = QStringLiteral("stepspanel-%1-%2-%3-%4")
                             .arg(fixture, dark ? QStringLiteral("dark") : QStringLiteral("light"), language,
                                 scale > 1 ? QStringLiteral("large") : QStringLiteral("small"));
    // Saved before the check below, so a blank picture can still be opened.
    QVERIFY(image.save(m_folder + u'/' + name + QStringLiteral(".png")));
    // Drawn at all: the card differs from the background in its middle row.
    const int y = panel->geometry().center().y();
    // Column 0 lies in the 12-point margin and so shows background; the scan stops at the first
    // pixel that differs from it.
    bool varied = false;
    for (int x = 1; x < image.width() && !varied; ++x)
        varied = image.pixel(x, y) != image.pixel(0, y);
    QVERIFY(varied);
}

QTEST_MAIN(TestStepsShots)
#include "tst_stepsshots.moc"
