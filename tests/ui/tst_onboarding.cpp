/*
 * Goes through the onboarding view as a user would, by its buttons and the Return key, and checks
 * three results: the page index, the number of calls to the finish callback, and the flag in
 * UserDefaults. Several cases store the flag for the same app in the standard defaults while
 * pages() expects to find it missing, so init() sets up a TestHome for each case and cleanup()
 * takes it down. Buttons and labels are found by object name. The last case also lays the view out
 * at the smallest window size and saves a picture.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Onboarding.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>

#include <memory>

// Onboarding: the per-app flag, the pages moving forward to "start", skip and finish storing the
// flag in the standard defaults, Return as the main button, and pictures of a page.
class TestOnboarding : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void flag();
    void flagIsPerApp();
    void pages_data();
    void pages();
    void noPages();
    void skipStoresTheFlag();
    void returnPressesTheMainButton();
    void lastPageFinishesEachTime();
    void pagesAreNewEachTime();
    void shots_data();
    void shots();

private:
    // Lives from init() to cleanup(), around everything a case does with the standard defaults.
    std::unique_ptr<TestHome> m_home;
};

namespace {

// The titles and their order are repeated in pages(). They stay Russian in every language: page
// texts are shown as given, and only the buttons follow the interface language.
QList<VLOnboardingPage> three()
{
    return { VLOnboardingPage(QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("Видимость"),
                 QStringLiteral("Выберите, кто видит этот Мак.")),
        VLOnboardingPage(QStringLiteral("paperplane"), QStringLiteral("Отправка"),
            QStringLiteral("Бросьте файлы на значок в строке меню.")),
        VLOnboardingPage(QStringLiteral("stethoscope"), QStringLiteral("Проверка"),
            QStringLiteral("Найдём, почему телефон не видит Мак.")) };
}

// Gives null when there is no such button, and most callers use the result unchecked, so a renamed
// button ends the run instead of failing one check.
QPushButton *button(QWidget &view, const char *name)
{
    return view.findChild<QPushButton *>(QLatin1String(name));
}

// Works on a view that was not shown, since isVisibleTo() asks what would be visible if the view
// were. A missing widget counts as not shown, so a negative check passes whether the widget is
// hidden or absent.
bool shown(QWidget &view, const char *name)
{
    const auto *child = view.findChild<QWidget *>(QLatin1String(name));
    return child && child->isVisibleTo(&view);
}

} // namespace

void TestOnboarding::init()
{
    m_home = std::make_unique<TestHome>();
    // noPages() compares Russian button words without choosing a language itself; the cases that
    // switch language leave it switched.
    VL::setLanguage(QStringLiteral("ru"));
}

void TestOnboarding::cleanup()
{
    // Qt Test calls cleanup() after a failed case as well, so the home does not outlast it.
    m_home.reset();
}

void TestOnboarding::flag()
{
    // A store under its own name, handed in explicitly: the functions work on the store they are
    // given, not only on the standard one.
    UserDefaults store(QStringLiteral("app.orlin.test.onboarding"));
    const QString app = QStringLiteral("airdrop");
    QVERIFY(VLOnboarding::needed(app, store));
    VLOnboarding::done(app, store);
    // The key is "vl.onboarded." followed by the app's id. It is spelled out here so that a change
    // of the stored name, which would show onboarding again to everyone, fails the case.
    QCOMPARE(store.object(QStringLiteral("vl.onboarded.airdrop")), QVariant(true));
    QVERIFY(!VLOnboarding::needed(app, store));
    // Resetting removes the key altogether and does not write a false.
    VLOnboarding::reset(app, store);
    QVERIFY(!store.contains(QStringLiteral("vl.onboarded.airdrop")));
    QVERIFY(VLOnboarding::needed(app, store));
    // A stored false is as good as none.
    store.set(QStringLiteral("vl.onboarded.airdrop"), false);
    QVERIFY(VLOnboarding::needed(app, store));
}

void TestOnboarding::flagIsPerApp()
{
    UserDefaults &store = UserDefaults::standard();
    // Both apps use one store, so only the app's part of the key keeps "node" from counting as
    // done.
    VLOnboarding::done(QStringLiteral("airdrop"), store);
    QVERIFY(!VLOnboarding::needed(QStringLiteral("airdrop"), store));
    QVERIFY(VLOnboarding::needed(QStringLiteral("node"), store));
}

void TestOnboarding::pages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("start");
    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Дальше") << QStringLiteral("Начать");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Next") << QStringLiteral("Start");
}

void TestOnboarding::pages()
{
    QFETCH(QString, language);
    QFETCH(QString, next);
    QFETCH(QString, start);
    VL::setLanguage(language);
    // Declared before the view, whose callback holds a reference to it, so it outlives the view.
    int finished = 0;
    VLOnboardingView view(QStringLiteral("airdrop"), three(), [&finished] { ++finished; });
    // Looked up once and clicked on every page: it has to stay the same button with new words. The
    // title label is looked up again each round, so that check does not depend on the label
    // surviving a change of page.
    QPushButton *main = button(view, "onboardingMain");
    QVERIFY(main);
    const QStringList titles { QStringLiteral("Видимость"), QStringLiteral("Отправка"), QStringLiteral("Проверка") };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(view.index(), i);
        QCOMPARE(view.findChild<VLLabel *>(QStringLiteral("onboardingTitle"))->text(), titles[i]);
        QCOMPARE(main->text(), i < 2 ? next : start);
        QVERIFY(shown(view, "onboardingDots"));
        QVERIFY(shown(view, "onboardingPage"));
        // Checked before each of the three clicks: moving from page 0 to 1 and from 1 to 2 must
        // neither store the flag nor call the callback.
        QVERIFY(VLOnboarding::needed(QStringLiteral("airdrop"), UserDefaults::standard()));
        QCOMPARE(finished, 0);
        main->click();
    }
    QCOMPARE(finished, 1);
    // The third click finishes without moving on, so the index stays at the last page and does not
    // become 3.
    QCOMPARE(view.index(), 2);
    QVERIFY(!VLOnboarding::needed(QStringLiteral("airdrop"), UserDefaults::standard()));
}

void TestOnboarding::noPages()
{
    int finished = 0;
    // An empty list is allowed. The view is then at its end from the start: the main button
    // already says "start", and one click finishes and stores the flag.
    VLOnboardingView view(QStringLiteral("airdrop"), {}, [&finished] { ++finished; });
    view.show();
    QVERIFY(!shown(view, "onboardingPage"));
    QVERIFY(!shown(view, "onboardingDots"));
    QVERIFY(shown(view, "onboardingSkip"));
    QVERIFY(shown(view, "onboardingMain"));
    QCOMPARE(button(view, "onboardingMain")->text(), QStringLiteral("Начать"));
    QCOMPARE(button(view, "onboardingSkip")->text(), QStringLiteral("Пропустить"));
    button(view, "onboardingMain")->click();
    QCOMPARE(finished, 1);
    QVERIFY(!VLOnboarding::needed(QStringLiteral("airdrop"), UserDefaults::standard()));
}

void TestOnboarding::skipStoresTheFlag()
{
    int finished = 0;
    VLOnboardingView view(QStringLiteral("airdrop"), three(), [&finished] { ++finished; });
    button(view, "onboardingSkip")->click();
    QCOMPARE(finished, 1);
    // Skipping finishes from the page the user is on, without running through the rest, and stores
    // the same true as going to the end.
    QCOMPARE(view.index(), 0);
    QCOMPARE(UserDefaults::standard().object(VLOnboarding::key(QStringLiteral("airdrop"))), QVariant(true));
}

void TestOnboarding::returnPressesTheMainButton()
{
    int finished = 0;
    VLOnboardingView view(QStringLiteral("airdrop"), three(), [&finished] { ++finished; });
    view.show();
    // Focus and key handling depend on the window being active, so the case asks for that and
    // waits before sending keys.
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // With the focus on Skip, a Return that went to the focused button would finish at once and
    // leave the index at 0. Reaching page 1 shows that it pressed the main button.
    button(view, "onboardingSkip")->setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(view.index(), 1);
    // Key_Enter is the keypad's key, a different code from Key_Return, and must do the same.
    QTest::keyClick(&view, Qt::Key_Enter);
    QCOMPARE(view.index(), 2);
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(finished, 1);
}

void TestOnboarding::lastPageFinishesEachTime()
{
    int finished = 0;
    VLOnboardingView view(QStringLiteral("airdrop"), three(), [&finished] { ++finished; });
    // The first two clicks lead to page 2, the third and fourth each finish. The view does not
    // guard against a second finish, so a callback has to bear being called more than once.
    for (int i = 0; i < 4; ++i)
        button(view, "onboardingMain")->click();
    QCOMPARE(finished, 2);
    QCOMPARE(view.index(), 2);
}

void TestOnboarding::pagesAreNewEachTime()
{
    // Same icon, title and text, yet two different pages: each construction makes a new id, and
    // equality takes it into account. Code that needs to recognise a page later must keep the page
    // itself, not build it again.
    const VLOnboardingPage a(QStringLiteral("paperplane"), QStringLiteral("A"), QStringLiteral("B"));
    const VLOnboardingPage b(QStringLiteral("paperplane"), QStringLiteral("A"), QStringLiteral("B"));
    QVERIFY(!a.id.isNull());
    QVERIFY(a.id != b.id);
    QVERIFY(!(a == b));
    QVERIFY(a == a);
}

void TestOnboarding::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (const char *language : { "en", "ru" }) {
        for (const bool dark : { false, true })
            QTest::addRow("%s-%s", language, dark ? "dark" : "light") << QString::fromLatin1(language) << dark;
    }
}

void TestOnboarding::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    VL::setLanguage(language);
    const bool ru = language == QLatin1String("ru");
    // Only the first page is pictured, so it has the long text. The other two are there for the
    // dots and to make the main button say "next".
    const QList<VLOnboardingPage> pages {
        VLOnboardingPage(QStringLiteral("dot.radiowaves.left.and.right"),
            ru ? QStringLiteral("Кто видит этот Мак") : QStringLiteral("Who sees this Mac"),
            ru ? QStringLiteral(
                "Выберите «Все» на десять минут, чтобы телефон рядом нашёл Мак, а потом верните «Только "
                "контакты».")
               : QStringLiteral(
                   "Choose “Everyone” for ten minutes so that a phone nearby finds the Mac, then switch back "
                   "to “Contacts Only”.")),
        VLOnboardingPage(QStringLiteral("paperplane"), QStringLiteral("2"), QStringLiteral("2")),
        VLOnboardingPage(QStringLiteral("checkmark"), QStringLiteral("3"), QStringLiteral("3"))
    };

    // The app's smallest window: 460 wide, 480 high.
    QWidget host;
    VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *stack = new QStackedLayout(&host);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(new VLBackground);
    // The callback does nothing, as the case does not click. The host owns the view once it is in
    // the stack.
    auto *view = new VLOnboardingView(QStringLiteral("airdrop"), pages, [] {});
    stack->addWidget(view);
    stack->setCurrentWidget(view);
    host.resize(460, 480);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // A layout whose minimum is wider than 460 would have pushed the window out, so the width is
    // read back after showing.
    QCOMPARE(host.width(), 460);

    // Nothing is cut: the text wraps inside the window, and the buttons fit.
    const auto *text = view->findChild<VLLabel *>(QStringLiteral("onboardingText"));
    QVERIFY(text->width() <= 420);
    // Wrapped text needs heightForWidth() at the width it got; a lower label would lose its last
    // lines.
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
    const auto *main = button(*view, "onboardingMain");
    // QRect::right() is the left edge plus the width minus 1, so a button ending exactly at the
    // view's edge, 459 in a view 460 wide, still passes.
    QVERIFY(main->geometry().right() < view->width());

    // Each row saves its own picture, such as onboarding-ru-dark.png, in the "shots" folder;
    // mkpath() also succeeds when the folder is already there.
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(
        host.grab().save(folder + QStringLiteral("/onboarding-%1-%2.png").arg(language, dark ? u"dark" : u"light")));
}

QTEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
