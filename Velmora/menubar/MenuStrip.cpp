/*
 * Runs the status-bar items of the host app: a row of module icons and a row of machine readings.
 * Hub notices, the records folder and processes that start or die all lead to changed(), which
 * calls reload() after a short delay; that rebuilds m_entries and m_sensorIds from the hub and
 * redraws. Separately, a timer calls tickSensors(), which redraws only when the readings differ.
 * Menus are built from the same members when they open, and their actions change the hub or other
 * apps, not these members. Nothing is observed or timed until start().
 */
#include "Velmora/menubar/MenuStrip.h"
#include "Velmora/menubar/MenuStyle.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/core/Quit.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/ui/SymbolIcons.h"
#include "platform/BarColors.h"
#include "platform/Notifications.h"
#include "platform/PreferredLanguages.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QThreadPool>

#include <cmath>

namespace {

const QString host = QStringLiteral("app.orlin.os");
const QString modulesName = QStringLiteral("app.orlin.os.strip.modules");
const QString sensorsName = QStringLiteral("app.orlin.os.strip.sensors");
const QString activityMonitor = QStringLiteral("/System/Applications/Utilities/Activity Monitor.app");
// Sizes are in points: at the default scale of 2, one slot of 20 by 16 is 40 by 32 pixels.
constexpr double slotWidth = 20;
constexpr double modulesHeight = 16;
constexpr double sensorsHeight = 18;

// Returns a reference to the pointer, so startIfHost() can set it and the destructor can clear it
// through the same call.
VLMenuStrip *&running()
{
    static VLMenuStrip *strip = nullptr;
    return strip;
}

// A font whose size is given in points of the strip's images, whatever the image's dots per inch.
QFont stripFont(double points, QFont::Weight weight)
{
    static const int dpi = VLSymbolIcons::canvas(QSizeF(1, 1), 1).logicalDpiY();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt turns points into pixels as points * dpi / 72, so the factor here cancels that. At 96
    // dpi, 11 becomes 8.25, which Qt draws at 11 units of the image. The max keeps a reported dpi
    // of 0 from dividing.
    font.setPointSizeF(points * 72.0 / std::max(1, dpi));
    font.setWeight(weight);
    return font;
}

QFont textFont()
{
    return stripFont(11, QFont::Medium);
}

QFont smallFont()
{
    return stripFont(8.5, QFont::DemiBold);
}

double textWidth(const QFont &font, const QString &text)
{
    // Measured against a canvas like the one drawn on, so that the cell widths agree with the text
    // painted later.
    static QImage device = VLSymbolIcons::canvas(QSizeF(1, 1), 1);
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

QString language()
{
    const QStringList languages = PreferredLanguages::list();
    return languages.isEmpty() ? QStringLiteral("ru") : languages.first();
}

void add(QMenu *menu, QAction *action)
{
    // QMenu::addAction(QAction *) does not take ownership. The parent makes the action die with
    // its menu, and refill() looks at it to decide what it may delete.
    action->setParent(menu);
    menu->addAction(action);
}

// Changes the hub's menu-bar settings, which other suite apps change too, and tells them.
void editSettings(const std::function<void(VLMenuBarSettings &)> &change)
{
    VLMenuBar::edit(VLHub::root(), change);
    // start() observes this same notice. The menu actions update no member themselves, so the
    // strip picks up its own edits this way, through changed() and reload().
    Notifications::shared().post(VLMenuBar::settingsNotice());
}

// Asks every running copy of the app to quit; the other copy may take its time to answer.
void quitApp(const QString &bundle)
{
    // The bundle is copied into the task, which may run after this call has returned.
    QThreadPool::globalInstance()->start([bundle] {
        RunningApps &apps = RunningApps::shared();
        for (const RunningApp &app : apps.withBundle(bundle))
            apps.terminate(app);
    });
}

void launch(const QString &path)
{
    if (!path.isEmpty())
        RunningApps::shared().launch(path, {});
}

// Moves the built menu's items into the menu that shows them; items shown before go later (one
// of them may be running now).
void refill(QMenu *target, QMenu *built)
{
    // actions() returns a copy of the list, so removing items inside the loop does not disturb it.
    // Submenus and actions that belong to some other parent are only taken out, not deleted.
    for (QAction *old : target->actions()) {
        target->removeAction(old);
        if (QMenu *sub = old->menu(); sub && sub->parent() == target)
            sub->deleteLater();
        if (!old->parent() || old->parent() == target)
            old->deleteLater();
    }
    // With nothing built, the target is simply left empty.
    if (!built)
        return;
    for (QAction *action : built->actions()) {
        built->removeAction(action);
        // The submenu has to change parent before `built` is deleted below, or it would be deleted
        // too. The window flags are passed on because setParent() without them clears the window
        // type, and the submenu would stop being a popup.
        if (QMenu *sub = action->menu(); sub && sub->parent() == built)
            sub->setParent(target, sub->windowFlags());
        action->setParent(target);
        target->addAction(action);
    }
    delete built;
}

} // namespace

void VLMenuStrip::startIfHost(const std::optional<QString> &bundle)
{
    if (running() || !bundle || *bundle != host)
        return;
    // Only the exact value "0" turns the strip off; an unset variable reads as an empty string and
    // lets it start.
    if (qEnvironmentVariable("VL_STRIP") == QLatin1String("0"))
        return;
    // The pointer is set before start(), so shared() already answers while the strip is starting.
    // The application object owns the strip and deletes it at exit.
    running() = new VLMenuStrip(VLSensorSources {}, QCoreApplication::instance());
    running()->start();
}

VLMenuStrip *VLMenuStrip::shared()
{
    return running();
}

void VLMenuStrip::resetForTesting()
{
    // Deleting a null pointer does nothing, so this also works when no strip is running.
    delete running();
    running() = nullptr;
}

VLMenuStrip::VLMenuStrip(VLSensorSources sources, QObject *parent)
    : QObject(parent)
    , m_sampler(std::move(sources))
    , m_sensorIds(VLStrip::allSensors())
{
    // 5 seconds with room for the system to group firings.
    m_sensorsTimer.setInterval(5000);
    m_sensorsTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_sensorsTimer, &QTimer::timeout, this, [this] {
        // A change found here only schedules a reload, so the sampling that follows still uses the
        // current sensor list.
        checkLiveness();
        tickSensors();
    });
}

VLMenuStrip::~VLMenuStrip()
{
    // A strip constructed directly, not through startIfHost(), must not clear the pointer to the
    // registered one. For the registered one, clearing it keeps shared() from returning a deleted
    // object.
    if (running() == this)
        running() = nullptr;
}

void VLMenuStrip::start()
{
    Notifications &center = Notifications::shared();
    center.observe(VLMenuBar::registeredNotice(), std::nullopt, this, [this](const Notice &) { changed(); });
    center.observe(VLMenuBar::settingsNotice(), std::nullopt, this, [this](const Notice &) { changed(); });
    // Apps starting: every suite app writes its icon record when it starts. Apps that stop are
    // noticed by the sensor tick (checkLiveness).
    const QString icons = VLMenuBar::iconsDir(VLHub::root());
    VLHubWriter::makeFolders(icons);
    m_iconsWatch = VLFolderWatch::create(icons + QStringLiteral("/records"), [this] { changed(); });
    // The label colour is painted into the images, so a change of bar colours needs both drawn
    // again. Items that do not exist are left alone, and are drawn in the new colour if they
    // appear later.
    connect(&BarColors::shared(), &BarColors::changed, this, [this] {
        if (m_modulesItem)
            drawModules();
        if (m_sensorsItem)
            drawSensors();
    });

    reload();

    // Primes the differences, so that the next load and rates cover a real interval.
    m_sampler.cpu();
    m_sampler.memory();
    m_sampler.disk();
    m_sampler.net(double(QDateTime::currentMSecsSinceEpoch()) / 1000);
    m_sampler.battery();

    m_sensorsTimer.start();
    // An extra reading after one second, ahead of the timer's first firing at five.
    QTimer::singleShot(1000, this, &VLMenuStrip::tickSensors);
}

void VLMenuStrip::reload()
{
    ++m_reloads;
    const QString root = VLHub::root();
    m_settings = VLMenuBar::settings(root);
    const VLVelmoraSettings suite = VLHub::settings();
    const QList<VLMenuBarIconRecord> records = VLMenuBar::registered(root);
    // Outside one-icon mode no icon is hidden, so the modules item empties.
    const QStringList hidden = suite.oneIcon ? VLMenuBar::hidden(root) : QStringList {};

    const QList<VLStripEntry> next = VLStrip::entries(records, VLModule::all(), hidden, suite.disabled, m_settings);

    // The first live record of this bundle decides, and records of dead processes are passed over.
    // As `hidden` is empty outside one-icon mode, a live one then counts as shown.
    bool batteryIconShown = false;
    for (const VLMenuBarIconRecord &record : records) {
        if (record.bundle == QLatin1String("app.orlin.volten") && record.alive()) {
            batteryIconShown = !hidden.contains(record.bundle);
            break;
        }
    }
    m_sensorIds = VLStrip::sensorIds(m_settings, batteryIconShown);

    // Rebuilt on each reload, so checkLiveness() compares against the state the current entries
    // were made from, and a change it has reported is not reported again after the reload.
    m_liveness.clear();
    for (const VLMenuBarIconRecord &record : records)
        m_liveness.append({ record.pid, record.alive() });

    // The second test is true when the item and the list disagree: an item with nothing to show,
    // or entries with no item yet. It makes the first reload create the item, and an emptied list
    // remove it.
    if (next != m_entries || bool(m_modulesItem) == next.isEmpty()) {
        m_entries = next;
        drawModules();
    }
    tickSensors();
}

void VLMenuStrip::checkLiveness()
{
    // One difference is enough, since the reload reads every record again. The probe carries only
    // the pid, as nothing else of the record is kept.
    for (const auto &[pid, alive] : std::as_const(m_liveness)) {
        VLMenuBarIconRecord probe;
        probe.pid = pid;
        if (probe.alive() != alive) {
            changed();
            return;
        }
    }
}

void VLMenuStrip::tickSensors()
{
    QList<VLSensorReading> next;
    // With no sensors chosen the machine is not sampled at all, and the empty list makes
    // drawSensors() remove the item.
    if (!m_sensorIds.isEmpty())
        next = VLStrip::readings(m_sampler.sample(double(QDateTime::currentMSecsSinceEpoch()) / 1000), m_sensorIds);
    // Equal readings are skipped only if the item's existence also fits them: present for a
    // non-empty list, absent for an empty one.
    if (next == m_readings && bool(m_sensorsItem) != next.isEmpty())
        return;
    m_readings = next;
    drawSensors();
}

void VLMenuStrip::changed()
{
    // Later notices do not push the timer back, so a steady stream cannot hold off the reload:
    // notices at 0, 300 and 600 ms give one reload at 700 ms.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QTimer::singleShot(700, this, [this] {
        // Cleared before reload(), so that a notice arriving during it schedules another one and
        // is not lost.
        m_reloadPending = false;
        reload();
    });
}

void VLMenuStrip::seedPosition(const QString &autosaveName, double position)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = VLStatusItem::positionKey(autosaveName);
    const std::optional<double> stored = defaults.number(key);
    // Earlier builds stored these; any other number is where the user put the item.
    if (!stored || *stored == 330 || *stored == 320)
        defaults.set(key, position);
}

std::unique_ptr<VLStatusBarItem> VLMenuStrip::makeItem(const QString &autosaveName, double position)
{
    // The position is stored before the item takes its autosave name, so the value is already
    // there under that name's key.
    seedPosition(autosaveName, position);
    auto item = std::make_unique<VLStatusBarItem>();
    item->setAutosaveName(autosaveName);
    return item;
}

int VLMenuStrip::maximum() const
{
    // A stored limit of 0 or less counts as 1. With several entries a limit of 1 leaves room for
    // the overflow slot alone, as modulesMenu() works it out.
    return m_settings.stripMax ? std::max(1, *m_settings.stripMax) : VLStrip::defaultMax;
}

void VLMenuStrip::drawModules()
{
    if (m_entries.isEmpty()) {
        m_modulesItem.reset();
        return;
    }
    if (!m_modulesItem) {
        m_modulesItem = makeItem(modulesName, 306);
        m_modulesMenu = std::make_unique<QMenu>();
        VLMenuStyle::apply(m_modulesMenu.get());
        // The item keeps one QMenu, whose content is replaced each time it is about to open. It
        // therefore shows the entries as they are then, not as they were when the item was made.
        connect(m_modulesMenu.get(), &QMenu::aboutToShow, this, [this] { refill(m_modulesMenu.get(), modulesMenu()); });
        m_modulesItem->setMenu(m_modulesMenu.get());
    }
    m_modulesItem->setImage(modulesImage(m_entries, maximum(), BarColors::shared().labelOrDefault()));
    QStringList tip;
    // Every entry gets a line, including those that the image folds into its "+N" slot.
    for (const VLStripEntry &entry : std::as_const(m_entries))
        tip << entry.name + QStringLiteral(": ") + VLMenuBar::dotWord(entry.dot, language());
    m_modulesItem->setToolTip(tip.join(QLatin1Char('\n')));
    m_modulesItem->setVisible(true);
}

void VLMenuStrip::drawSensors()
{
    if (m_readings.isEmpty()) {
        m_sensorsItem.reset();
        return;
    }
    if (!m_sensorsItem) {
        m_sensorsItem = makeItem(sensorsName, 303);
        m_sensorsMenu = std::make_unique<QMenu>();
        VLMenuStyle::apply(m_sensorsMenu.get());
        connect(m_sensorsMenu.get(), &QMenu::aboutToShow, this, [this] { refill(m_sensorsMenu.get(), sensorsMenu()); });
        m_sensorsItem->setMenu(m_sensorsMenu.get());
    }
    m_sensorsItem->setImage(sensorsImage(m_readings, BarColors::shared().labelOrDefault()));
    QStringList tip;
    for (const VLSensorReading &reading : std::as_const(m_readings))
        tip << reading.detail;
    m_sensorsItem->setToolTip(tip.join(QLatin1Char('\n')));
    m_sensorsItem->setVisible(true);
}

// ---- drawing

QImage VLMenuStrip::modulesImage(const QList<VLStripEntry> &entries, int max, const QColor &label, qreal scale)
{
    const VLStrip::Split split = VLStrip::split(int(entries.size()), max);
    // The overflow count takes a slot of its own: 3 icons and 3 more make 4 slots, 80 points wide.
    // An empty list still gets one slot, so the canvas never has zero width.
    const int count = split.shown + (split.more > 0 ? 1 : 0);
    QImage out = VLSymbolIcons::canvas(QSizeF(slotWidth * std::max(1, count), modulesHeight), scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < split.shown && i < entries.size(); ++i) {
        const int slot = VLStrip::slotOfEntry(i, split.shown, split.more);
        drawLogo(
            p, entries.at(i).symbol, entries.at(i).dot, QRectF(slotWidth * slot, 0, slotWidth, modulesHeight), label);
    }
    // The count goes into the leftmost slot, the one modulesMenu() treats as slot 0. drawText()
    // wants the baseline, hence the ascent added to the top of the centred line.
    if (split.more > 0) {
        const QFont font = stripFont(10, QFont::DemiBold);
        const QString text = QLatin1Char('+') + QString::number(split.more);
        const QFontMetricsF metrics(font, &out);
        const double w = metrics.horizontalAdvance(text);
        p.setFont(font);
        p.setPen(label);
        p.drawText(QPointF((slotWidth - w) / 2, (modulesHeight - metrics.height()) / 2 + metrics.ascent()), text);
    }
    return out;
}

QImage VLMenuStrip::sensorsImage(const QList<VLSensorReading> &readings, const QColor &label, qreal scale)
{
    // The widths are summed first because the canvas must exist before painting. The second loop
    // calls the same width(), so the cells fill the canvas exactly; the minimum of 1 covers an
    // empty list.
    double total = 0;
    for (const VLSensorReading &reading : readings)
        total += width(reading);
    QImage out = VLSymbolIcons::canvas(QSizeF(std::max(1.0, total), sensorsHeight), scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    double x = 0;
    for (const VLSensorReading &reading : readings) {
        const double w = width(reading);
        drawSensor(p, reading, QRectF(x, 0, w, sensorsHeight), label);
        x += w;
    }
    return out;
}

// 15 points for the glyph column, the wider of the two texts rounded up, and 7 points of space
// after it. A widest text of 20.3 gives 15 + 21 + 7 = 43. drawSensor() starts its text at the same
// 15, so change the two together.
double VLMenuStrip::width(const VLSensorReading &reading)
{
    const QFont font = reading.text2 ? smallFont() : textFont();
    const double widest = std::max(textWidth(font, reading.text), textWidth(font, reading.text2.value_or(QString())));
    return 15 + std::ceil(widest) + 7;
}

namespace {

// The glyph in the label colour, limited to a box and keeping its proportions.
QImage glyph(const QString &symbol, double points, const QColor &label, const QSizeF &limit, qreal scale, QSizeF &size)
{
    const QImage image = VLSymbolIcons::image(symbol, points, label, std::nullopt, scale);
    if (image.isNull())
        return image;
    size = image.deviceIndependentSize();
    // Only the drawn size shrinks, not the image: 26 by 12 in a box of 13 by 12 becomes 13 by 6.
    // Smaller glyphs are not enlarged. When there is no image, `size` keeps the caller's value, so
    // callers test the image first.
    if (size.width() > limit.width() || size.height() > limit.height())
        size.scale(limit, Qt::KeepAspectRatio);
    return image;
}

} // namespace

void VLMenuStrip::drawSensor(QPainter &p, const VLSensorReading &reading, const QRectF &cell, const QColor &label)
{
    // Glyphs are rendered at the pixel density of the target, or at 2 when the painter has no
    // device.
    const qreal scale = p.device() ? p.device()->devicePixelRatioF() : 2;
    QSizeF size;
    const QImage image = glyph(reading.symbol, 10.5, label, QSizeF(13, 12), scale, size);
    if (!image.isNull()) {
        // One point above centre, as the bar's own glyphs sit.
        p.drawImage(QRectF(QPointF(cell.left() + 1 + (13 - size.width()) / 2,
                               cell.top() + (cell.height() - size.height()) / 2 - 1),
                        size),
            image);
    }
    // A green reading carries no dot. Others get one from 10 to 15 points across the cell, ending
    // where the text begins.
    if (reading.dot != QLatin1String("green"))
        drawDot(p, reading.dot, QPointF(cell.left() + 10, cell.bottom() - 1), 5);

    p.setPen(label);
    const double x = cell.left() + 15;
    if (reading.text2) {
        const QFont font = smallFont();
        const QFontMetricsF metrics(font, p.device());
        p.setFont(font);
        // Each line's box sits with its lower edge 8.5 and −0.5 points above the cell's bottom.
        p.drawText(QPointF(x, cell.bottom() - 8.5 - metrics.height() + metrics.ascent()), reading.text);
        // drawText() takes a baseline, so the box height is subtracted and the ascent added. In a
        // cell 18 high, with a line height of 10 and an ascent of 8, the baselines fall at 7.5 and
        // 16.5, 9 points apart.
        p.drawText(QPointF(x, cell.bottom() + 0.5 - metrics.height() + metrics.ascent()), *reading.text2);
    } else {
        const QFont font = textFont();
        const QFontMetricsF metrics(font, p.device());
        p.setFont(font);
        p.drawText(QPointF(x, cell.top() + (cell.height() - metrics.height()) / 2 + metrics.ascent()), reading.text);
    }
}

// The glyph is centred in the slot less 4 points on the right, which leaves the corner to the dot.
// In a slot of 20 by 16 the dot covers 13.5 to 19 across and 9 to 14.5 down; with its 0.8 rim it
// stays inside the slot, so it does not touch the next logo.
void VLMenuStrip::drawLogo(
    QPainter &p, const QString &symbol, const QString &dot, const QRectF &slot, const QColor &label)
{
    const qreal scale = p.device() ? p.device()->devicePixelRatioF() : 2;
    QSizeF size;
    QImage image = glyph(symbol, 12, label, QSizeF(15, 13), scale, size);
    // An unknown symbol falls back to a generic one; if that gives no image either, the dot is
    // still drawn.
    if (image.isNull())
        image = glyph(QStringLiteral("app.fill"), 12, label, QSizeF(15, 13), scale, size);
    if (!image.isNull()) {
        p.drawImage(QRectF(QPointF(slot.left() + (slot.width() - 4 - size.width()) / 2,
                               slot.top() + (slot.height() - size.height()) / 2),
                        size),
            image);
    }
    // The lower-right corner of the slot.
    drawDot(p, dot, QPointF(slot.right() - 6.5, slot.bottom() - 1.5), 5.5);
}

void VLMenuStrip::drawDot(QPainter &p, const QString &dot, const QPointF &at, double size)
{
    const QString normal = VLMenuBar::normalDot(dot);
    if (normal == QLatin1String("none"))
        return;
    // Any normalised value other than the three colours and "none" is drawn gray.
    VLStatusItem::Dot kind = VLStatusItem::Dot::gray;
    if (normal == QLatin1String("green"))
        kind = VLStatusItem::Dot::green;
    else if (normal == QLatin1String("yellow"))
        kind = VLStatusItem::Dot::yellow;
    else if (normal == QLatin1String("red"))
        kind = VLStatusItem::Dot::red;
    // `at` is the lower-left corner while QRectF wants the upper-left, so the size is taken off y.
    const QRectF square(at.x(), at.y() - size, size, size);
    p.save();
    p.setPen(Qt::NoPen);
    // A translucent black disc, 0.8 wider on each side, goes down first; the coloured one covers
    // its middle and leaves a rim. Painter state is saved around both because callers go on to
    // draw with the same painter.
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawEllipse(square.adjusted(-0.8, -0.8, 0.8, 0.8));
    p.setBrush(VLStatusItem::color(kind));
    p.drawEllipse(square);
    p.restore();
}

// Unlike drawDot(), "none" gives the white circle here, so a menu line always begins with a mark.
QString VLMenuStrip::mark(const QString &dot)
{
    const QString normal = VLMenuBar::normalDot(dot);
    if (normal == QLatin1String("green"))
        return QStringLiteral("🟢");
    if (normal == QLatin1String("yellow"))
        return QStringLiteral("🟡");
    if (normal == QLatin1String("red"))
        return QStringLiteral("🔴");
    return QStringLiteral("⚪");
}

// ---- menus

QMenu *VLMenuStrip::moduleMenu(const VLStripEntry &entry, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QString header = mark(entry.dot) + QLatin1Char(' ') + entry.name + QStringLiteral(" — ")
        + VLMenuBar::dotWord(entry.dot, language());
    if (!entry.text.isEmpty())
        header += QStringLiteral(" · ") + entry.text;
    add(menu, VLStatusItem::header(header));
    menu->addSeparator();

    // The actions hold copies, not references to the entry, because a reload may replace m_entries
    // while the menu is open.
    const QString bundle = entry.bundle;
    const QString app = entry.app;
    // This is the state at the last reload, not a fresh check of the process.
    if (entry.alive) {
        add(menu, VLStatusItem::item(QStringLiteral("Открыть"), QString(), QStringLiteral("macwindow"), true, [bundle] {
            Notifications::shared().post(VLMenuBar::openNotice(), bundle);
        }));
        add(menu,
            VLStatusItem::item(QStringLiteral("Перезапустить"), QString(), QStringLiteral("arrow.clockwise"), true,
                [entry] { restart(entry); }));
        add(menu,
            VLStatusItem::item(QStringLiteral("Выйти из программы"), QString(), QStringLiteral("xmark.circle"), true,
                [bundle] { quitApp(bundle); }));
    } else {
        // Disabled when the path of the app is not known, as launch() would do nothing.
        add(menu,
            VLStatusItem::item(QStringLiteral("Запустить"), QString(), QStringLiteral("play.fill"), !app.isEmpty(),
                [app] { launch(app); }));
    }
    menu->addSeparator();
    // The action may outlive the strip, so it checks the pointer before using it.
    QPointer<VLMenuStrip> weak = this;
    add(menu,
        VLStatusItem::item(
            QStringLiteral("Убрать из ряда"), QString(), QStringLiteral("eye.slash"), true, [weak, bundle] {
                if (weak)
                    weak->setInStrip(bundle, false);
            }));
    return menu;
}

QMenu *VLMenuStrip::modulesMenu(std::optional<int> slot)
{
    const int n = int(m_entries.size());
    const int max = maximum();
    const bool overflow = max < n;
    // One slot is given up for the overflow count: with a limit of 4 and 6 entries, 3 are shown
    // and the overflow menu lists entries 3 to 5.
    const int shown = overflow ? max - 1 : n;

    const auto addSubmenus = [this](QMenu *menu, int from) {
        for (int i = from; i < m_entries.size(); ++i) {
            const VLStripEntry &entry = m_entries.at(i);
            QMenu *sub = moduleMenu(entry, menu);
            sub->setTitle(mark(entry.dot) + QLatin1Char(' ') + entry.name);
            sub->setIcon(
                VLSymbolIcons::icon(VLSymbolIcons::known(entry.symbol) ? entry.symbol : QStringLiteral("app.fill")));
            menu->addMenu(sub);
        }
    };

    QMenu *menu = nullptr;
    // Without a slot, a single entry's own menu is used directly, several become submenus, and
    // none leaves only the common items.
    if (!slot) {
        if (n == 1) {
            menu = moduleMenu(m_entries.first());
        } else {
            menu = new QMenu;
            addSubmenus(menu, 0);
        }
    } else if (overflow && *slot == 0) {
        menu = new QMenu;
        add(menu, VLStatusItem::header(QStringLiteral("Ещё модули Вельморы")));
        addSubmenus(menu, shown);
    } else {
        // Entries run from right to left, the first one rightmost. With 3 shown beside the
        // overflow slot, slot 1 is entry 2 and slot 3 is entry 0; without overflow, slot 0 is
        // entry 2. A slot outside the row gives a menu with the common items only.
        const int index = overflow ? shown - *slot : shown - 1 - *slot;
        menu = index >= 0 && index < n ? moduleMenu(m_entries.at(index)) : new QMenu;
    }
    addCommon(menu);
    return menu;
}

QMenu *VLMenuStrip::sensorsMenu()
{
    auto *menu = new QMenu;
    add(menu, VLStatusItem::header(QStringLiteral("Датчики Мака")));
    for (const VLSensorReading &reading : std::as_const(m_readings))
        add(menu, VLStatusItem::header(mark(reading.dot) + QLatin1Char(' ') + reading.detail));
    menu->addSeparator();

    // The copy in the user's own Applications folder is preferred to the shared one; if neither
    // exists, the item is left out.
    QString monitor = VLMenuBar::home() + QStringLiteral("/Applications/Гауген.app");
    if (!QFileInfo::exists(monitor))
        monitor = QStringLiteral("/Applications/Гауген.app");
    if (QFileInfo::exists(monitor)) {
        add(menu,
            VLStatusItem::item(QStringLiteral("Открыть Гауген"), QString(),
                QStringLiteral("gauge.with.dots.needle.33percent"), true, [monitor] { launch(monitor); }));
    }
    add(menu,
        VLStatusItem::item(QStringLiteral("Мониторинг системы"), QString(), QStringLiteral("chart.bar.xaxis"), true,
            [] { launch(activityMonitor); }));

    auto *choice = new QMenu(QStringLiteral("Какие датчики показывать"), menu);
    QPointer<VLMenuStrip> weak = this;
    for (const QString &id : VLStrip::allSensors()) {
        QAction *action = VLStatusItem::item(VLStrip::sensorName(id), QString(), std::nullopt, true, [weak, id] {
            if (weak)
                weak->toggleSensor(id);
        });
        action->setCheckable(true);
        // The ticks show the sensors in effect, which toggleSensor() also starts from, so a click
        // changes what the user sees ticked.
        action->setChecked(m_sensorIds.contains(id));
        add(choice, action);
    }
    menu->addMenu(choice);
    addCommon(menu);
    return menu;
}

void VLMenuStrip::addCommon(QMenu *menu)
{
    menu->addSeparator();
    const QString root = VLHub::root();
    // Read again from the hub, because m_settings can be behind a recent edit by the delay in
    // changed().
    const VLMenuBarSettings settings = VLMenuBar::settings(root);
    QPointer<VLMenuStrip> weak = this;
    if (!settings.stripOff.isEmpty()) {
        QHash<QString, QString> names;
        for (const VLMenuBarIconRecord &record : VLMenuBar::registered(root)) {
            if (!names.contains(record.bundle))
                names.insert(record.bundle, record.name);
        }
        auto *back = new QMenu(QStringLiteral("Вернуть в ряд"), menu);
        for (const QString &bundle : settings.stripOff) {
            // An app with no icon record is listed by its bundle id, so it can still be put back.
            add(back, VLStatusItem::item(names.value(bundle, bundle), QString(), std::nullopt, true, [weak, bundle] {
                if (weak)
                    weak->setInStrip(bundle, true);
            }));
        }
        menu->addMenu(back);
    }
    // With no sensors chosen the sensors item is gone, and its chooser with it; this item brings
    // them back from the modules menu. It unsets the choice and does not store a full list.
    if (m_sensorIds.isEmpty()) {
        add(menu,
            VLStatusItem::item(QStringLiteral("Показать датчики"), QString(),
                QStringLiteral("gauge.with.dots.needle.33percent"), true,
                [] { editSettings([](VLMenuBarSettings &current) { current.sensors.reset(); }); }));
    }
    add(menu,
        VLStatusItem::item(QStringLiteral("Открыть Вельмору"), QString(), QStringLiteral("square.grid.3x3.fill"), true,
            [] { Notifications::shared().post(VLMenuBar::openNotice(), host); }));
    add(menu, VLStatusItem::item(QStringLiteral("Выйти из Вельморы"), QString(), QStringLiteral("power"), true, [] {
        VLQuit::quit();
    }));
}

void VLMenuStrip::restart(const VLStripEntry &entry)
{
    quitApp(entry.bundle);
    const QString app = entry.app;
    // The timer belongs to the application, not to a strip, so the launch still happens if the
    // strip is deleted within the 2 seconds.
    QTimer::singleShot(2000, QCoreApplication::instance(), [app] { launch(app); });
}

void VLMenuStrip::setInStrip(const QString &bundle, bool inStrip)
{
    editSettings([&bundle, inStrip](VLMenuBarSettings &settings) {
        // Removing before appending keeps a bundle from being listed twice; putting an app back is
        // the removal alone. The captures by reference require edit() to run the change before it
        // returns.
        settings.stripOff.removeAll(bundle);
        if (!inStrip)
            settings.stripOff.append(bundle);
    });
}

void VLMenuStrip::toggleSensor(const QString &id)
{
    QStringList ids = m_sensorIds;
    if (const qsizetype at = ids.indexOf(id); at >= 0)
        ids.removeAt(at);
    else
        ids.append(id);
    // Rebuilt in the order of allSensors(), so the order of clicks does not matter: with a, b, c
    // known and a, c shown, toggling b gives a, c, b and then a, b, c. Ids not known there are
    // dropped. Unticking the last one stores an empty list, which is not the same as an unset
    // choice.
    QStringList canonical;
    for (const QString &known : VLStrip::allSensors()) {
        if (ids.contains(known))
            canonical << known;
    }
    // From now on the list is explicit: the battery sensor is no longer hidden on its own.
    editSettings([&canonical](VLMenuBarSettings &settings) { settings.sensors = canonical; });
}
