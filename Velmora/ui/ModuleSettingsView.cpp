/*
 * Builds a settings form out of declared settings and saves its edits away from the main thread.
 * The view makes one section per module, and a section makes a control for each setting together
 * with a reader, a closure that puts the value in force back into that control. An edit goes
 * through write, which checks it and queues it in the Saves record shared with the worker. On a
 * pool thread, drain takes the changes one by one and posts each result to landed, which updates
 * the problem line and runs the readers again through refresh. The lock in Saves guards what both
 * threads touch, while widgets are only used from the section's own thread.
 */
#include "Velmora/ui/ModuleSettingsView.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Panel.h"
#include "Velmora/ui/Section.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/SystemColors.h"
#include "Velmora/ui/ToggleRow.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The language is read at the moment of the call. Rows call this while they are being built, so
// titles already on screen do not follow a later change of language.
QString inLanguage(const VLText &text)
{
    return text.text(VL::language());
}

// A whole number as the stepper can hold it.
int toInt(qint64 number)
{
    // Clamping comes before the cast, so with a 32-bit int 3,000,000,000 becomes 2,147,483,647
    // instead of wrapping to a negative number.
    return int(std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The title with its note under it, then room, then the control.
QWidget *labelled(const VLSetting &setting, QWidget *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new VLLabel(inLanguage(setting.title));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (setting.note) {
        auto *note = new VLLabel(inLanguage(*setting.note));
        note->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
        note->setInk(VLInk(VLInkLevel::secondary));
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    // The texts take all the spare width, which keeps the control at its own size on the far side
    // and lets long titles wrap.
    line->addLayout(texts, 1);
    line->addSpacing(12);
    line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The section's changes on their way to the store. The worker that saves them holds this too, so
// it outlives a closed section until the last save has landed. A result is posted to the section
// under the lock, and the section clears `section` under it as it goes, so nothing is posted to a
// section being deleted; what was posted before goes with it.
struct VLModuleSettingsSection::Saves {
    struct Change {
        std::optional<QString> key; // absent: every setting back to its default
        VLValue value;
    };

    // Whether the change touches the key.
    static bool touches(const Change &change, const QString &key) { return !change.key || *change.key == key; }

    // Not under the lock: it is set before the first worker can start and only read afterwards.
    std::shared_ptr<VLModuleSettings> settings;

    mutable QMutex lock; // guards the four below
    VLModuleSettingsSection *section = nullptr;
    QList<Change> waiting;
    // The change taken out of `waiting` whose save is under way; saving() looks here too, so a key
    // counts as busy until its save is over.
    std::optional<Change> running;
    // True from the moment a worker is started until it finds the queue empty. It keeps a section
    // to one worker at a time, which is what keeps the saves in order.
    bool draining = false;
};

VLModuleSettingsSection::VLModuleSettingsSection(
    const VLText &title, std::shared_ptr<VLModuleSettings> settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("moduleSettings.") + m_settings->module());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const VLSetting &setting : m_settings->declared()) {
        column->addWidget(rowFor(setting));
        // Keeps the two lists in step, so that key i belongs to reader i. A row that added no
        // reader adds no key either.
        while (m_readerKeys.size() < m_readers.size())
            m_readerKeys << setting.key;
    }

    auto *bottom = new QHBoxLayout;
    m_problemLine = new VLLabel;
    m_problemLine->setObjectName(QStringLiteral("moduleProblem"));
    m_problemLine->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_problemLine->setInk([](bool dark) { return VLSystemColor::red(dark); });
    m_problemLine->setWordWrap(true);
    m_problemLine->hide();
    bottom->addWidget(m_problemLine, 1);
    bottom->addStretch(0);
    m_reset = new QPushButton(VL::t(QStringLiteral("look.reset")));
    m_reset->setObjectName(QStringLiteral("moduleReset"));
    VLSecondaryButtonStyle::apply(m_reset);
    connect(m_reset, &QPushButton::clicked, this, &VLModuleSettingsSection::resetAll);
    bottom->addWidget(m_reset, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VLSection(inLanguage(title), new VLPanel(16, content)));

    // Must exist before the first refresh below, since refresh asks saving(), which locks the
    // mutex in here.
    m_saves = std::make_shared<Saves>();
    m_saves->settings = m_settings;
    m_saves->section = this;

    // Changes saved on another thread (this section's own saves too) arrive queued.
    connect(m_settings.get(), &VLModuleSettings::changed, this, &VLModuleSettingsSection::refresh);
    refresh();
    vlFollowLook(this, [this] { restyle(); });
}

VLModuleSettingsSection::~VLModuleSettingsSection()
{
    // Saves still running finish, but post nothing to this section any more.
    QMutexLocker locker(&m_saves->lock);
    // The locker is released at the end of this body, before the members are destroyed, so the
    // mutex still exists even if this section holds the last reference to it.
    m_saves->section = nullptr;
}

bool VLModuleSettingsSection::event(QEvent *event)
{
    // The scheme the section is drawn in is known for certain only once it is shown in its window.
    if (event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

void VLModuleSettingsSection::restyle()
{
    // The fields, steppers and menus are drawn in the section's scheme and the look's colours.
    const bool dark = VLEnvironment::isDark(this);
    // Finds the controls by the object names rowFor gives them. Other kinds of control carry the
    // same prefix, so the casts below pick out the three that are styled here.
    const QList<QWidget *> controls = findChildren<QWidget *>(QRegularExpression(QStringLiteral("^moduleSetting\\.")));
    for (QWidget *control : controls) {
        if (!qobject_cast<QLineEdit *>(control) && !qobject_cast<QSpinBox *>(control)
            && !qobject_cast<QComboBox *>(control))
            continue;
        VLField::style(control, dark);
    }
}

// Makes the control for one setting, connects the user's edits to write and appends the reader
// that refresh runs later. The control is left without its real value until that first refresh.
QWidget *VLModuleSettingsSection::rowFor(const VLSetting &setting)
{
    const QString key = setting.key;
    const QString name = QStringLiteral("moduleSetting.") + key;
    // The readers may keep this raw pointer because they are members of the section, which also
    // holds the shared pointer.
    VLModuleSettings *settings = m_settings.get();
    switch (setting.kind.kind()) {
    case VLSettingKind::Case::boolean: {
        auto *toggle = new VLToggleRow(inLanguage(setting.title),
            setting.note ? std::optional<QString>(inLanguage(*setting.note)) : std::nullopt, false);
        toggle->setObjectName(name);
        toggle->titleLabel()->setWordWrap(true);
        connect(
            toggle, &VLToggleRow::clicked, this, [this, key, toggle] { write(key, VLValue::ofBool(toggle->isOn())); });
        m_readers << [settings, key, toggle] {
            const auto value = settings->value(key);
            // A missing value, or one that is not a bool, shows as off.
            toggle->setOn(value ? value->asBool().value_or(false) : false);
        };
        return toggle;
    }
    case VLSettingKind::Case::integer: {
        auto *stepper = new QSpinBox;
        stepper->setObjectName(name);
        const std::optional<VLIntRange> range = setting.kind.range();
        // Without a declared range the stepper spans the whole int. Declared bounds outside int
        // are cut to it: 0 to 5,000,000,000 becomes 0 to 2,147,483,647.
        stepper->setRange(range ? toInt(range->lower) : std::numeric_limits<int>::min(),
            range ? toInt(range->upper) : std::numeric_limits<int>::max());
        // A step of 0 would leave the arrows without effect, so the smallest step is 1.
        stepper->setSingleStep(toInt(std::max<qint64>(1, setting.kind.step())));
        stepper->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // Typing 120 then reports one value, on Return or when the focus leaves, instead of saving
        // 1, 12 and 120 in turn.
        stepper->setKeyboardTracking(false);
        connect(stepper, &QSpinBox::valueChanged, this,
            [this, key](int value) { write(key, VLValue::ofInt(qint64(value))); });
        m_readers << [settings, key, stepper] {
            const auto value = settings->value(key);
            // Without the blocker setValue would emit valueChanged, and showing a stored value
            // would write it again as if the user had entered it.
            const QSignalBlocker quiet(stepper);
            stepper->setValue(toInt(value ? value->asInt().value_or(0) : 0));
        };
        return labelled(setting, stepper);
    }
    case VLSettingKind::Case::choice: {
        const QList<VLChoice> choices = setting.kind.choices();
        const auto current = [settings, key] {
            const auto value = settings->value(key);
            return value ? value->asString().value_or(QString()) : QString();
        };
        // Up to three choices stand side by side as segments; from four on they go into a menu.
        if (choices.size() <= 3) {
            auto *picker = new VLSegmented;
            picker->setObjectName(name);
            for (const VLChoice &choice : choices)
                picker->addSegment(inLanguage(choice.title), choice.value, name + u'.' + choice.value);
            connect(picker, &VLSegmented::picked, this,
                [this, key](const QVariant &tag) { write(key, VLValue::ofString(tag.toString())); });
            m_readers << [picker, current] { picker->select(current()); };
            return labelled(setting, picker);
        }
        auto *menu = new QComboBox;
        menu->setObjectName(name);
        for (const VLChoice &choice : choices)
            menu->addItem(inLanguage(choice.title), choice.value);
        menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // activated is emitted for the user's choice only, not when the reader below sets the
        // index.
        connect(menu, &QComboBox::activated, this,
            [this, key, menu](int index) { write(key, VLValue::ofString(menu->itemData(index).toString())); });
        m_readers << [menu, current] {
            const QSignalBlocker quiet(menu);
            // findData gives -1 for a value that is not among the choices, which leaves the menu
            // with nothing selected.
            menu->setCurrentIndex(menu->findData(current()));
        };
        return labelled(setting, menu);
    }
    case VLSettingKind::Case::string: {
        auto *field = new QLineEdit;
        field->setObjectName(name);
        field->setPlaceholderText(inLanguage(setting.title));
        field->setMaximumWidth(260);
        // Every keystroke is saved: there is no separate commit.
        connect(field, &QLineEdit::textEdited, this,
            [this, key](const QString &text) { write(key, VLValue::ofString(text)); });
        m_readers << [settings, key, field] {
            const auto value = settings->value(key);
            const QString text = value ? value->asString().value_or(QString()) : QString();
            // A refresh follows each saved keystroke, and setText moves the cursor to the end and
            // clears the undo history, so the field is left alone while it already holds the text.
            if (field->text() != text) {
                const QSignalBlocker quiet(field);
                field->setText(text);
            }
        };
        return labelled(setting, field);
    }
    }
    // Reached by a kind that has no case above: the row is empty and no reader is added.
    return new QWidget;
}

void VLModuleSettingsSection::write(const QString &key, const VLValue &value)
{
    // A refused value is told at once and snaps back to the one in force; nothing is saved.
    const std::optional<VLSetting> setting = m_settings->setting(key);
    if (!setting || !setting->accepts(value)) {
        // A key with no declaration is reported as undeclared, a declared one whose value is
        // refused as wrongValue.
        setProblem(VLModuleSettingsView::problemText(
            setting ? VLSettingsError::wrongValue(key) : VLSettingsError::undeclared(key)));
        // If an earlier value of this key is still being saved, refresh passes the control over,
        // and it snaps back only when that save has landed.
        refresh();
        return;
    }
    // Taken only after the refused path has returned: refresh locks this same mutex through
    // saving(), and a QMutex is not recursive.
    QMutexLocker locker(&m_saves->lock);
    // Only the newest value of a key waits, and it goes to the end: with a=1, b=2 waiting, a=3
    // leaves b=2, a=3. A waiting reset has no key, so it stays and runs before the new value.
    m_saves->waiting.removeIf([&setting](const Saves::Change &change) { return change.key == setting->key; });
    m_saves->waiting.append(Saves::Change { setting->key, value });
    if (!m_saves->draining) {
        // Set under the same lock as the append, so two quick edits cannot start two workers.
        m_saves->draining = true;
        // The worker captures the shared record and not `this`, because the section may be deleted
        // before the worker is done.
        QThreadPool::globalInstance()->start([saves = m_saves] { drain(saves); });
    }
}

void VLModuleSettingsSection::resetAll()
{
    // A save already running is not stopped; the reset follows it. The bool in the change is a
    // filler, as drain reads no value when the key is absent.
    QMutexLocker locker(&m_saves->lock);
    // Whatever waits is replaced: every value goes back to its default.
    m_saves->waiting = { Saves::Change { std::nullopt, VLValue::ofBool(false) } };
    if (!m_saves->draining) {
        m_saves->draining = true;
        QThreadPool::globalInstance()->start([saves = m_saves] { drain(saves); });
    }
}

// A reset that is waiting or running touches every key, so until it is over this answers true for
// all of them.
bool VLModuleSettingsSection::saving(const QString &key) const
{
    QMutexLocker locker(&m_saves->lock);
    if (m_saves->running && Saves::touches(*m_saves->running, key))
        return true;
    return std::any_of(m_saves->waiting.cbegin(), m_saves->waiting.cend(),
        [&key](const Saves::Change &change) { return Saves::touches(change, key); });
}

void VLModuleSettingsSection::landed(const std::optional<QString> &problem)
{
    // A successful save passes no problem, which clears the line left by an earlier failure.
    setProblem(problem);
    // An unsaved value snaps back to the one in force; a saved one is shown as it is kept.
    refresh();
}

void VLModuleSettingsSection::drain(const std::shared_ptr<Saves> &saves)
{
    for (;;) {
        std::optional<Saves::Change> change;
        {
            QMutexLocker locker(&saves->lock);
            saves->running.reset();
            // The check and the clearing of `draining` share one lock. A change queued before it
            // is taken by this worker, and one queued after it sees false and starts a new worker,
            // so none is left behind.
            if (saves->waiting.isEmpty()) {
                saves->draining = false;
                return;
            }
            change = saves->waiting.takeFirst();
            // Done under the lock that took the change out of `waiting`, so saving() finds no gap
            // between the two states.
            saves->running = change;
        }
        std::optional<QString> problem;
        // The save runs without the lock, so the section can queue more edits and ask saving()
        // meanwhile. Each change has its own try, so one that fails does not keep the rest from
        // being saved.
        try {
            if (change->key)
                saves->settings->set(*change->key, change->value);
            else
                saves->settings->resetAll();
        } catch (const std::exception &error) {
            problem = VLModuleSettingsView::problemText(error);
        }
        // Landed only once this change no longer counts as being saved.
        QMutexLocker locker(&saves->lock);
        saves->running.reset();
        if (saves->section) {
            QMetaObject::invokeMethod(
                saves->section, [section = saves->section, problem] { section->landed(problem); },
                Qt::QueuedConnection);
        }
    }
}

void VLModuleSettingsSection::setProblem(const std::optional<QString> &problem)
{
    m_problem = problem;
    m_problemLine->setText(problem.value_or(QString()));
    m_problemLine->setVisible(problem.has_value());
}

void VLModuleSettingsSection::refresh()
{
    // A control whose key is still being saved keeps what the user put in.
    for (qsizetype i = 0; i < m_readers.size(); ++i) {
        if (!saving(m_readerKeys.value(i)))
            m_readers.at(i)();
    }
    // Judged by the values in force, so an edit still waiting in the queue does not bring the
    // button up yet.
    m_reset->setVisible(!m_settings->isDefault());
}

VLModuleSettingsView::VLModuleSettingsView(const VLModuleRegistry &registry, QWidget *parent)
    : VLModuleSettingsView(registry.types(), parent)
{ }

VLModuleSettingsView::VLModuleSettingsView(const QList<VLModuleType> &types, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vlModuleSettings"));
    for (const VLModuleType &type : types) {
        if (!type.declared.isEmpty())
            m_modules << Entry { type.id, type.title, type.values() };
    }
    build();
}

void VLModuleSettingsView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    if (m_modules.isEmpty()) {
        auto *empty = new VLLabel(VL::t(QStringLiteral("modules.empty")));
        empty->setObjectName(QStringLiteral("modulesEmpty"));
        empty->setInk(VLInk(VLInkLevel::secondary));
        empty->setWordWrap(true);
        column->addWidget(empty);
    }
    // Each section gets its parent, and with it its owner, when the layout takes it in.
    for (const Entry &entry : std::as_const(m_modules))
        column->addWidget(new VLModuleSettingsSection(entry.title, entry.settings));
    column->addStretch(1);
}

QString VLModuleSettingsView::problemText(const std::exception &error)
{
    QString description;
    // A settings error is worded from its kind and text, for example wrongValue("size"); any other
    // exception falls back to its what() text, read as UTF-8.
    if (const auto *settings = dynamic_cast<const VLSettingsError *>(&error)) {
        // The case name and the quoted key, as the error describes itself.
        static const char *const names[] = { "undeclared", "wrongValue", "noStore" };
        // The kind's number is the index, so the names must stay in the order of that enum, and a
        // new kind needs its name here.
        description = QLatin1String(names[int(settings->kind())]) + QStringLiteral("(\"") + settings->text()
            + QStringLiteral("\")");
    } else {
        description = QString::fromUtf8(error.what());
    }
    return VL::t(QStringLiteral("common.error")) + QStringLiteral(": ") + description;
}
