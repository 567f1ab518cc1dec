/*
 * Builds the look settings screen and keeps it in step with the one shared Look. The constructor
 * stacks the fixed parts in a column and leaves an inner layout for the tabs, which are made when
 * first shown. A switch of tab runs from the switcher through setTab to showTab, which swaps the
 * widgets, and then to refresh, which sets what depends on the look and the tab. A change made by
 * the person runs inside byUser, which compares the look before and after and goes on to publish
 * only a real difference.
 */
#include "Velmora/ui/LookSettings.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/LookImages.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/LookSettingsImage.h"
#include "Velmora/ui/LookSettingsText.h"
#include "Velmora/ui/LookSettingsThemes.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/ToggleRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

const QStringList &VLLookSettings::tabKeys()
{
    // One list serves as the order of the segments, the endings of their text keys and the test in
    // showTab for a known tab, so a new tab needs an entry here and a branch in makeTab.
    static const QStringList keys { QStringLiteral("themes"), QStringLiteral("color"), QStringLiteral("image"),
        QStringLiteral("text"), QStringLiteral("shape") };
    return keys;
}

VLLookSettings::VLLookSettings(bool compact, bool preview, const QString &tab, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_tab(tab)
    , m_names(VLLookImages::list())
{
    setObjectName(QStringLiteral("vlLookSettings"));
    Look &look = Look::shared();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    if (preview) {
        m_preview = new VLLookPreview(this);
        // 128 points high, and taller where the sample needs it: with the kit's own fonts and
        // paddings the sample is taller than 128 even at the default look, and more so with large
        // text or roomy spacing; a cut-off sample hides what the person just changed.
        m_preview->setMinimumHeight(128);
        column->addWidget(m_preview);
    }

    m_mineRow = new VLLookMineRow(*this);
    column->addWidget(m_mineRow);

    m_switcher = new VLSegmented(this);
    m_switcher->setObjectName(QStringLiteral("lookTabs"));
    for (const QString &key : tabKeys())
        m_switcher->addSegment(VL::t(QStringLiteral("look.tab.") + key), key, QStringLiteral("lookTab.") + key);
    // setTab stores the key before showTab selects the segment, so a pick of the tab already on
    // show ends at its first test.
    connect(m_switcher, &VLSegmented::picked, this, [this](const QVariant &tag) { setTab(tag.toString()); });
    column->addWidget(m_switcher);

    m_tabs = new QVBoxLayout;
    m_tabs->setContentsMargins(0, 0, 0, 0);
    m_tabs->setSpacing(0);
    column->addLayout(m_tabs);

    m_together = new VLToggleRow(
        VL::t(QStringLiteral("look.together")), VL::t(QStringLiteral("look.together.note")), look.together(), this);
    m_together->setObjectName(QStringLiteral("lookTogether"));
    m_together->subtitleLabel()->setWordWrap(true);
    m_together->titleLabel()->setWordWrap(true);
    connect(m_together, &VLToggleRow::clicked, this, [this] { Look::shared().setTogether(m_together->isOn()); });
    column->addWidget(m_together);

    auto *footer = new QHBoxLayout;
    m_note = new VLLabel(VL::t(QStringLiteral("look.note")), this);
    m_note->setObjectName(QStringLiteral("lookNote"));
    m_note->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_note->setInk(VLInk(VLInkLevel::secondary));
    m_note->setWordWrap(true);
    footer->addWidget(m_note, 1);
    m_reset = new QPushButton(VL::t(QStringLiteral("look.reset")), this);
    m_reset->setObjectName(QStringLiteral("lookReset"));
    VLSecondaryButtonStyle::apply(m_reset);
    // Reset counts as a change by the person, so it goes through byUser and can reach the other
    // apps.
    connect(m_reset, &QPushButton::clicked, this, [this] { byUser([] { Look::shared().reset(); }); });
    footer->addWidget(m_reset, 0, Qt::AlignVCenter);
    column->addLayout(footer);
    column->addStretch(1);

    connect(&look, &Look::changed, this, &VLLookSettings::refresh);
    // Both calls use the switcher, the tab layout, the saved looks row, the toggle and the reset
    // button without null tests, so they must stay after the code that makes those.
    showTab();
    refresh();
}

QWidget *VLLookSettings::makeTab(const QString &key, VLLookSettings &screen)
{
    if (key == QLatin1String("themes"))
        return new VLLookThemesTab(screen);
    if (key == QLatin1String("color"))
        return new VLLookColorTab(screen);
    if (key == QLatin1String("image"))
        return new VLLookImageTab(screen);
    if (key == QLatin1String("text"))
        return new VLLookTextTab(screen);
    if (key == QLatin1String("shape"))
        return new VLLookShapeTab(screen);
    return nullptr;
}

void VLLookSettings::setTab(const QString &key)
{
    if (key == m_tab)
        return;
    m_tab = key;
    showTab();
    refresh();
}

QWidget *VLLookSettings::currentTab() const
{
    // Asks isHidden, not isVisible: a tab counts as shown even while the screen itself is not yet
    // on display.
    for (QWidget *tab : m_built) {
        if (!tab->isHidden())
            return tab;
    }
    return nullptr;
}

void VLLookSettings::showTab()
{
    m_switcher->select(m_tab);
    // Any key of no tab, "themes" included, shows the themes tab. Tabs are made on first show
    // and then kept, so what they hold survives a switch.
    QString key = m_tab;
    // With the key "foo" nothing is built, tabKeys does not hold it, and key falls back to
    // "themes", while m_tab keeps "foo".
    if (!m_built.contains(key)) {
        if (QWidget *tab = tabKeys().contains(key) ? makeTab(key, *this) : nullptr) {
            m_built.insert(key, tab);
            m_tabs->addWidget(tab);
        } else {
            key = QStringLiteral("themes");
        }
    }
    // Still missing here only after the fallback to "themes", when that tab was not built before.
    if (!m_built.contains(key)) {
        QWidget *themes = makeTab(key, *this);
        m_built.insert(key, themes);
        m_tabs->addWidget(themes);
    }
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it)
        it.value()->setVisible(it.key() == key);
}

void VLLookSettings::refresh()
{
    const Look &look = Look::shared();
    // Depends on m_tab as well as on the look, which is why setTab calls refresh although the look
    // did not change.
    m_mineRow->setVisible(!look.mine().isEmpty() || m_tab == QLatin1String("themes"));
    m_together->setOn(look.together());
    m_reset->setVisible(!look.isDefault());
}

void VLLookSettings::byUser(const std::function<void()> &change)
{
    Look &look = Look::shared();
    // A copy of the key, taken before the change runs; the change must be finished when it
    // returns, or the comparison below misses it.
    const QString before = look.choiceKey();
    change();
    if (look.choiceKey() == before)
        return;
    // A snapshot draws the look for a picture; it never passes a change on.
    if (VLEnvironment::snapshot(this))
        return;
    look.publishEnvironment();
}

QWidget *VLLookSettings::row(QWidget *label, QWidget *control, bool compact)
{
    // Has no parent yet: the caller takes ownership by adding it to a layout. The label and the
    // control become its children through the layouts here.
    auto *row = new QWidget;
    if (compact) {
        auto *stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(label);
        // A slider's natural width is all there is; other controls keep their own.
        if (control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
            stack->addWidget(control);
        else
            stack->addWidget(control, 0, Qt::AlignLeft);
    } else {
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(label, 1);
        control->setFixedWidth(220);
        line->addWidget(control, 0, Qt::AlignVCenter);
    }
    return row;
}
