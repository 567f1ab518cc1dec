/*
 * Drives the module settings form through its own widgets and checks both ends: what a control
 * shows and what the module's VLModuleSettings holds. Widgets are found by object name,
 * "moduleSetting." plus the setting's key. A change made through a control is saved in the
 * background, so the cases poll for its result with the QTRY_ macros; a refusal, or a set() made
 * straight on the settings, is checked at once. Most cases build their product from module() and
 * sample(), while two build a lone section over a SlowStore to watch the saves themselves. init()
 * runs before each case and each data row to give it a clean start.
 */
#include "Velmora/core/ModuleSettings.h"
#include "Velmora/core/ProductModule.h"
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/ModuleSettingsView.h"
#include "Velmora/ui/Section.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/SystemColors.h"
#include "Velmora/ui/ToggleRow.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <stdexcept>

// Lets a VLValue travel inside a QVariant, which the "value" column of
// refusedValueShowsProblem_data() needs.
Q_DECLARE_METATYPE(VLValue)

// The module settings form: which modules it shows, the control each kind of setting gets, writes
// through the module's settings, the problem line of a refused value, the reset button, titles in
// the interface language, and pictures of a form.
class TestModuleSettingsView : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void emptyProductShowsNote();
    void onlyModulesWithSettings();
    void choiceControl_data();
    void choiceControl();
    void toggleWrites();
    void stepperRange();
    void typingSavesEachKeystroke();
    void typingSavesOffTheMainThread();
    void unsavedValueShowsItsProblemWhenItLands();
    void refusedValueShowsProblem_data();
    void refusedValueShowsProblem();
    void resetShownExactlyWhenNotDefault();
    void emptyIndonesianTitleGivesEmptyHeading();
    void shots_data();
    void shots();

private:
    // Set by init() from a running counter, so a case must build its modules from this id, or from
    // it plus a suffix, to start with defaults.
    QString m_id;
};

namespace {

// Without an Indonesian title the English one is marked, "Sound" giving "Sound (id)", so a
// mixed-up language shows in a comparison. Only a missing optional is filled in: one that holds an
// empty string stays empty, which emptyIndonesianTitleGivesEmptyHeading() depends on.
VLText text(const QString &ru, const QString &en, const std::optional<QString> &id = std::nullopt)
{
    return VLText { ru, en, id.value_or(en + QStringLiteral(" (id)")) };
}

// choices(3) gives the values c0, c1 and c2, titled C0, C1 and C2 in English. Callers declare "c0"
// as the default, so count must be at least 1 for that default to be among the choices.
QList<VLChoice> choices(int count)
{
    QList<VLChoice> out;
    for (int i = 0; i < count; ++i)
        out << VLChoice(QStringLiteral("c%1").arg(i), text(QStringLiteral("В%1").arg(i), QStringLiteral("C%1").arg(i)));
    return out;
}

// The lambda at the end returns null: there is no module object behind these types, only an id, a
// title and the declared settings.
VLModuleType module(const QString &id, const QList<VLSetting> &declared, const VLText &title)
{
    return VLModuleType { id, QStringLiteral("test"), title, declared, [] { return nullptr; } };
}

// One setting of each kind. The cases lean on the defaults (true, 5, "c0" and the empty string),
// on the range 1 to 10 and on the choices ending at c2: changing any of them changes which values
// are refused and when the reset button shows.
QList<VLSetting> sample()
{
    return { VLSetting::ofBool(QStringLiteral("sound"), true, text(QStringLiteral("Звук"), QStringLiteral("Sound")),
                 text(QStringLiteral("Щелчок по готовности"), QStringLiteral("A click when done"))),
        VLSetting::ofInt(
            QStringLiteral("limit"), 5, text(QStringLiteral("Предел"), QStringLiteral("Limit")), VLIntRange { 1, 10 }),
        VLSetting::ofChoice(QStringLiteral("mode"), QStringLiteral("c0"),
            text(QStringLiteral("Режим"), QStringLiteral("Mode")), choices(3)),
        VLSetting::ofString(QStringLiteral("name"), QString(), text(QStringLiteral("Имя"), QStringLiteral("Name"))) };
}

// A store that takes a while to save, as an fsynced hub write does, and notes on which thread each
// save ran and what it held; it can be told to fail.
class SlowStore final : public VLSettingsStore
{
public:
    QString place() const override { return QStringLiteral("slow"); }
    // The module id is ignored here and in save(), so one store can serve one module only.
    QHash<QString, VLValue> load(const QString &) override
    {
        QMutexLocker locker(&lock);
        return stored;
    }
    void save(const QString &, const QHash<QString, VLValue> &values) override
    {
        // The wait comes before the lock is taken, so the main thread can go on reading
        // savedNames() while a save is under way. It also keeps each save running long enough for
        // more typing to arrive behind it.
        QThread::msleep(50);
        QMutexLocker locker(&lock);
        // Noted before the failure below, so a save that throws still leaves its thread on record.
        onMainThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
        if (failing)
            throw std::runtime_error("disk full");
        // Reached only when the save succeeds: a failing one throws above and leaves both the
        // stored values and the list of saved names as they were.
        stored = values;
        // Values without a "name" entry are noted as an empty string, so each successful save adds
        // exactly one item.
        saved << values.value(QStringLiteral("name"), VLValue::ofString(QString())).asString().value_or(QString());
    }
    // Gives back a copy taken under the lock, since a save on another thread may be adding to the
    // list while the case polls it.
    QStringList savedNames()
    {
        QMutexLocker locker(&lock);
        return saved;
    }
    QList<bool> threads()
    {
        QMutexLocker locker(&lock);
        return onMainThread;
    }

    // Guards the three containers below, which the saving thread writes and the main thread reads.
    QMutex lock;
    QHash<QString, VLValue> stored;
    QStringList saved;
    QList<bool> onMainThread;
    // Set by a case before it makes its settings and types, so no save is running at that moment;
    // save() reads it under the lock, but the case writes it without.
    bool failing = false;
};

} // namespace

void TestModuleSettingsView::init()
{
    // The language is shared by the whole process, and some cases switch it without putting it
    // back, so each case starts again from English.
    VL::setLanguage(QStringLiteral("en"));
    VLModuleSettings::forgetShared();
    // A module id of its own for each case: the stored values of one never reach another.
    static int count = 0;
    m_id = QStringLiteral("module%1").arg(++count);
}

void TestModuleSettingsView::emptyProductShowsNote()
{
    // A module that declares no settings is left out of modules(), and with none left the view
    // holds the note instead of any section.
    VLModuleSettingsView view(QList<VLModuleType> { module(m_id, {}, text(QStringLiteral("М"), QStringLiteral("M"))) });
    QVERIFY(view.modules().isEmpty());
    auto *note = view.findChild<VLLabel *>(QStringLiteral("modulesEmpty"));
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Modules have no settings."));
    QVERIFY(view.findChildren<VLModuleSettingsSection *>().isEmpty());
}

void TestModuleSettingsView::onlyModulesWithSettings()
{
    // The view is built from a registry here, not from a plain list. The middle module declares
    // nothing and drops out, so a and c must remain, in the order they were declared.
    VLModuleRegistry registry(QStringLiteral("test"),
        { module(m_id + QStringLiteral("a"), sample(), text(QStringLiteral("А"), QStringLiteral("A"))),
            module(m_id + QStringLiteral("b"), {}, text(QStringLiteral("Б"), QStringLiteral("B"))),
            module(m_id + QStringLiteral("c"), sample(), text(QStringLiteral("В"), QStringLiteral("C"))) });
    VLModuleSettingsView view(registry);
    QCOMPARE(view.modules().size(), 2);
    QCOMPARE(view.modules().at(0).id, m_id + QStringLiteral("a"));
    QCOMPARE(view.modules().at(1).id, m_id + QStringLiteral("c"));
    // The shared object of the module, not a copy.
    QCOMPARE(view.modules().at(0).settings, VLModuleSettings::shared(m_id + QStringLiteral("a"), sample()));
    QVERIFY(!view.findChild<VLLabel *>(QStringLiteral("modulesEmpty")));
    const auto sections = view.findChildren<VLSection *>();
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections.at(0)->title(), QStringLiteral("A"));
}

// The rows sit around the switch from segments to a menu: 3 choices are still segmented, 4 already
// give a QComboBox.
void TestModuleSettingsView::choiceControl_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("segmented");
    QTest::newRow("2") << 2 << true;
    QTest::newRow("3") << 3 << true;
    QTest::newRow("4") << 4 << false;
    QTest::newRow("6") << 6 << false;
}

void TestModuleSettingsView::choiceControl()
{
    QFETCH(int, count);
    QFETCH(bool, segmented);
    const QList<VLSetting> declared { VLSetting::ofChoice(QStringLiteral("mode"), QStringLiteral("c0"),
        text(QStringLiteral("Режим"), QStringLiteral("Mode")), choices(count)) };
    VLModuleSettingsView view(
        QList<VLModuleType> { module(m_id, declared, text(QStringLiteral("М"), QStringLiteral("M"))) });
    const QString name = QStringLiteral("moduleSetting.mode");
    auto settings = view.modules().first().settings;
    if (segmented) {
        auto *picker = view.findChild<VLSegmented *>(name);
        QVERIFY(picker);
        QCOMPARE(picker->count(), count);
        QCOMPARE(picker->segment(count - 1)->text(), QStringLiteral("C%1").arg(count - 1));
        QCOMPARE(picker->selected(), QVariant(QStringLiteral("c0")));
        // Shown first so that the segment has been laid out and the click lands on it.
        view.show();
        QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    } else {
        auto *menu = view.findChild<QComboBox *>(name);
        QVERIFY(menu);
        QCOMPARE(menu->count(), count);
        QCOMPARE(menu->currentData(), QVariant(QStringLiteral("c0")));
        // Emitting activated() stands for the user's pick but does not move the current index by
        // itself. The menu can therefore reach c1 only if the form sets it from the settings.
        emit menu->activated(1);
        // The menu shows the value in force once the save has landed.
        QTRY_COMPARE(menu->currentData(), QVariant(QStringLiteral("c1")));
    }
    QTRY_COMPARE(settings->value(QStringLiteral("mode")), VLValue::ofString(QStringLiteral("c1")));
}

void TestModuleSettingsView::toggleWrites()
{
    VLModuleSettingsView view(
        QList<VLModuleType> { module(m_id, sample(), text(QStringLiteral("М"), QStringLiteral("M"))) });
    auto *toggle = view.findChild<VLToggleRow *>(QStringLiteral("moduleSetting.sound"));
    QVERIFY(toggle);
    QVERIFY(toggle->isOn());
    toggle->click();
    QTRY_COMPARE(view.modules().first().settings->value(QStringLiteral("sound")), VLValue::ofBool(false));
    // The section's own save has to be over before the value is changed from outside, because the
    // toggle is then checked at once, without polling.
    QTRY_VERIFY(!view.findChild<VLModuleSettingsSection *>()->saving(QStringLiteral("sound")));
    // A change made elsewhere moves the control.
    view.modules().first().settings->set(QStringLiteral("sound"), true);
    QVERIFY(toggle->isOn());
}

void TestModuleSettingsView::stepperRange()
{
    // One number with a range and one without. The second also has a step of 5 and must accept
    // values below zero.
    const QList<VLSetting> declared { VLSetting::ofInt(QStringLiteral("limit"), 5,
                                          text(QStringLiteral("Предел"), QStringLiteral("Limit")),
                                          VLIntRange { 1, 10 }),
        VLSetting::ofInt(
            QStringLiteral("free"), 0, text(QStringLiteral("Любое"), QStringLiteral("Any")), std::nullopt, 5) };
    VLModuleSettingsView view(
        QList<VLModuleType> { module(m_id, declared, text(QStringLiteral("М"), QStringLiteral("M"))) });
    auto *limit = view.findChild<QSpinBox *>(QStringLiteral("moduleSetting.limit"));
    QCOMPARE(limit->value(), 5);
    QCOMPARE(limit->minimum(), 1);
    QCOMPARE(limit->maximum(), 10);
    // A hundred steps up from 5 stop at the spin box's maximum, so 10 is what gets written, not a
    // refused 105.
    limit->stepBy(100);
    QTRY_COMPARE(view.modules().first().settings->value(QStringLiteral("limit")), VLValue::ofInt(10));
    auto *free = view.findChild<QSpinBox *>(QStringLiteral("moduleSetting.free"));
    QCOMPARE(free->singleStep(), 5);
    // Three steps of 5 down from 0 give -15.
    free->stepBy(-3);
    QTRY_COMPARE(view.modules().first().settings->value(QStringLiteral("free")), VLValue::ofInt(-15));
}

void TestModuleSettingsView::typingSavesEachKeystroke()
{
    VLModuleSettingsView view(
        QList<VLModuleType> { module(m_id, sample(), text(QStringLiteral("М"), QStringLiteral("M"))) });
    view.show();
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("moduleSetting.name"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Name"));
    QVERIFY(field->maximumWidth() <= 260);
    auto *reset = view.findChild<QPushButton *>(QStringLiteral("moduleReset"));
    // Every value is still at its default. isVisibleTo() asks whether the button itself is hidden
    // within the view, whatever the state of the window.
    QVERIFY(!reset->isVisibleTo(&view));
    QTest::keyClick(field, Qt::Key_A);
    QTRY_COMPARE(
        view.modules().first().settings->value(QStringLiteral("name")), VLValue::ofString(QStringLiteral("a")));
    QTRY_VERIFY(reset->isVisibleTo(&view));
    // The second letter is typed after the first save has landed. Getting "ab" shows that the
    // update from the settings kept the text and left the cursor behind the "a".
    QTest::keyClick(field, Qt::Key_B);
    QTRY_COMPARE(
        view.modules().first().settings->value(QStringLiteral("name")), VLValue::ofString(QStringLiteral("ab")));
    // Reset goes through a background save too, so the button and the field are polled before
    // isDefault() is asked.
    reset->click();
    QTRY_VERIFY(!reset->isVisibleTo(&view));
    QTRY_COMPARE(field->text(), QString());
    QVERIFY(view.modules().first().settings->isDefault());
}

void TestModuleSettingsView::typingSavesOffTheMainThread()
{
    // Held by the case as well as by the settings, so what was saved can be read while the section
    // is alive.
    auto store = std::make_shared<SlowStore>();
    auto settings = std::make_shared<VLModuleSettings>(m_id, sample(), store);
    // The section is built directly because the view makes its own settings from the module types,
    // which leaves no place to hand in this store.
    VLModuleSettingsSection section(text(QStringLiteral("М"), QStringLiteral("M")), settings);
    section.show();
    auto *field = section.findChild<QLineEdit *>(QStringLiteral("moduleSetting.name"));
    // Twenty letters. With at least 50 ms for a save, one save per letter would take a second or
    // more, so most letters arrive while an earlier save is running.
    const QString typed = QStringLiteral("abcdefghijklmnopqrst");
    QTest::keyClicks(field, typed);
    // What is typed stays in the field while the saves run behind it.
    QCOMPARE(field->text(), typed);
    // Before the first save the list is empty and the index is -1. QList::value() answers that
    // with an empty string, so the poll simply goes on.
    QTRY_COMPARE(store->savedNames().value(store->savedNames().size() - 1), typed);
    // The store notes the text before the section learns that the save is over, so the settings
    // may be read only after this second wait.
    QTRY_VERIFY(!section.saving(QStringLiteral("name")));
    QCOMPARE(settings->stringValue(QStringLiteral("name")), typed);
    QCOMPARE(field->text(), typed);
    QVERIFY(!store->threads().contains(true));
    // In order, and quick changes taken together: each save holds more of the text than the last.
    const QStringList saved = store->savedNames();
    // Fewer saves than letters means some letters shared a save. The loop below wants each text to
    // extend the one before: "a" then "abcd" passes, while a repeated "ab" or a shorter text
    // fails.
    QVERIFY2(saved.size() < typed.size(), qPrintable(saved.join(u',')));
    for (qsizetype i = 1; i < saved.size(); ++i)
        QVERIFY(saved.at(i).startsWith(saved.at(i - 1)) && saved.at(i).size() > saved.at(i - 1).size());
}

void TestModuleSettingsView::unsavedValueShowsItsProblemWhenItLands()
{
    auto store = std::make_shared<SlowStore>();
    store->failing = true;
    auto settings = std::make_shared<VLModuleSettings>(m_id, sample(), store);
    VLModuleSettingsSection section(text(QStringLiteral("М"), QStringLiteral("M")), settings);
    section.show();
    auto *field = section.findChild<QLineEdit *>(QStringLiteral("moduleSetting.name"));
    QTest::keyClicks(field, QStringLiteral("x"));
    // Checked while the save is still waiting in the store: the field shows what was typed before
    // anyone knows whether it can be kept.
    QCOMPARE(field->text(), QStringLiteral("x"));
    // The exception is thrown on the saving thread and has to reach the section as its problem
    // text, "Error: " followed by the exception's message.
    QTRY_COMPARE(section.problem(), std::optional<QString>(QStringLiteral("Error: disk full")));
    // The value in force did not change, and the field shows it again.
    QCOMPARE(field->text(), QString());
    QVERIFY(settings->isDefault());
}

// One row for each reason to refuse: 11 is above the limit of 10, c9 is not among c0 to c2, the
// number 1 does not pass for a true, and "ghost" is no key of sample(). The first three share one
// wording, the unknown key has its own.
void TestModuleSettingsView::refusedValueShowsProblem_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<VLValue>("value");
    QTest::addColumn<QString>("problem");
    QTest::newRow("out of range") << QStringLiteral("limit") << VLValue::ofInt(11)
                                  << QStringLiteral("Error: wrongValue(\"limit\")");
    QTest::newRow("not a choice") << QStringLiteral("mode") << VLValue::ofString(QStringLiteral("c9"))
                                  << QStringLiteral("Error: wrongValue(\"mode\")");
    QTest::newRow("wrong kind") << QStringLiteral("sound") << VLValue::ofInt(1)
                                << QStringLiteral("Error: wrongValue(\"sound\")");
    QTest::newRow("undeclared") << QStringLiteral("ghost") << VLValue::ofBool(true)
                                << QStringLiteral("Error: undeclared(\"ghost\")");
}

void TestModuleSettingsView::refusedValueShowsProblem()
{
    QFETCH(QString, key);
    QFETCH(VLValue, value);
    QFETCH(QString, problem);
    VLModuleSettingsView view(
        QList<VLModuleType> { module(m_id, sample(), text(QStringLiteral("М"), QStringLiteral("M"))) });
    auto *section = view.findChild<VLModuleSettingsSection *>();
    auto *line = view.findChild<VLLabel *>(QStringLiteral("moduleProblem"));
    QVERIFY(!line->isVisibleTo(&view));
    // Written through the section because the controls cannot offer these values; the spin box,
    // for one, stops at 10. The problem is there as soon as write() returns, so no polling is
    // needed.
    section->write(key, value);
    QCOMPARE(section->problem(), problem);
    QVERIFY(line->isVisibleTo(&view));
    QCOMPARE(line->text(), problem);
    QVERIFY(view.modules().first().settings->isDefault());
    QCOMPARE(line->inkColor(), VLSystemColor::red(VLEnvironment::isDark(line)));
    // The next good change clears it.
    section->write(QStringLiteral("limit"), VLValue::ofInt(3));
    // Polled, since an accepted value clears the line only after its save. The key written here
    // differs from the refused one in all rows but the first, so the line belongs to the section
    // as a whole and not to one setting.
    QTRY_VERIFY(!section->problem());
    QVERIFY(!line->isVisibleTo(&view));
}

void TestModuleSettingsView::resetShownExactlyWhenNotDefault()
{
    VLModuleSettingsView view(
        QList<VLModuleType> { module(m_id, sample(), text(QStringLiteral("М"), QStringLiteral("M"))) });
    auto *reset = view.findChild<QPushButton *>(QStringLiteral("moduleReset"));
    QCOMPARE(reset->text(), QStringLiteral("Reset"));
    auto settings = view.modules().first().settings;
    QVERIFY(!reset->isVisibleTo(&view));
    // set() on the settings takes effect before it returns, and the button follows in the same
    // call, so these checks do not wait.
    settings->set(QStringLiteral("limit"), 7);
    QVERIFY(reset->isVisibleTo(&view));
    // Back at the default by hand: the button goes too.
    settings->set(QStringLiteral("limit"), 5);
    QVERIFY(!reset->isVisibleTo(&view));
}

void TestModuleSettingsView::emptyIndonesianTitleGivesEmptyHeading()
{
    VL::setLanguage(QStringLiteral("id"));
    // The Indonesian title is given, but empty. It must be shown as it is, with no fallback to
    // "Module", while the button still takes its own Indonesian word.
    VLModuleSettingsView view(QList<VLModuleType> { module(
        m_id, sample(), text(QStringLiteral("Модуль"), QStringLiteral("Module"), std::optional<QString>(QString()))) });
    QCOMPARE(view.findChild<VLSection *>()->title(), QString());
    QCOMPARE(view.findChild<QPushButton *>(QStringLiteral("moduleReset"))->text(), QStringLiteral("Atur ulang"));
    VL::setLanguage(QStringLiteral("ru"));
    VLModuleSettingsView russian(QList<VLModuleType> { module(
        m_id, sample(), text(QStringLiteral("Модуль"), QStringLiteral("Module"), std::optional<QString>(QString()))) });
    QCOMPARE(russian.findChild<VLSection *>()->title(), QStringLiteral("Модуль"));
}

void TestModuleSettingsView::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    // Four rows, from "en-light" to "ru-dark"; shots() builds the picture's file name from the
    // same two values.
    for (const char *language : { "en", "ru" }) {
        for (const bool dark : { false, true })
            QTest::addRow("%s-%s", language, dark ? "dark" : "light") << QString::fromLatin1(language) << dark;
    }
}

void TestModuleSettingsView::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    VL::setLanguage(language);
    QList<VLSetting> declared = sample();
    // Five choices bring a menu into the picture, next to the segments that the three choices of
    // "mode" get.
    declared << VLSetting::ofChoice(QStringLiteral("quality"), QStringLiteral("c0"),
        text(QStringLiteral("Качество снимков"), QStringLiteral("Picture quality")), choices(5),
        text(QStringLiteral("Чем выше, тем больше файлы"), QStringLiteral("The higher, the larger the files")));
    // Has no parent yet; adding it to the column below hands it to the page, and the host then
    // deletes it with everything else.
    VLModuleSettingsView *view
        = new VLModuleSettingsView(QList<VLModuleType> { module(m_id + language + (dark ? u"d" : u"l"), declared,
            text(QStringLiteral("Отправка"), QStringLiteral("Sending"))) });
    auto *section = view->findChild<VLModuleSettingsSection *>();
    // 12 is outside 1 to 10, so the write is refused and the picture includes the problem line.
    section->write(QStringLiteral("limit"), VLValue::ofInt(12));

    // The app's smallest window is 460 wide.
    QWidget host;
    VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *stack = new QStackedLayout(&host);
    // A stacked layout normally shows one widget at a time. StackAll keeps the background visible
    // too, and making the page current puts it in front.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(view);
    stack->addWidget(new VLBackground);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    // A form that needs more than 460 would not fit the smallest window; the message gives the
    // width it asked for.
    QVERIFY2(host.minimumSizeHint().width() <= 460, qPrintable(QString::number(host.minimumSizeHint().width())));
    // heightForWidth() gives -1 when the layout's height does not depend on its width, and then
    // the size hint's height is used.
    host.resize(460, host.heightForWidth(460) > 0 ? host.heightForWidth(460) : host.sizeHint().height());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Pictures go to "shots" under the build folder, or under the current folder when the variable
    // is unset or empty. A new run replaces the earlier picture of the same name.
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(host.grab().save(
        folder + QStringLiteral("/modulesettings-%1-%2.png").arg(language, dark ? u"dark" : u"light")));
}

QTEST_MAIN(TestModuleSettingsView)
#include "tst_modulesettingsview.moc"
