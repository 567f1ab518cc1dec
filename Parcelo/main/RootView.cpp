/*
 * Assembles the window's content and keeps the tab picker, the three pages and the background in
 * step. The pages share one scrolled column, and setTab() switches by showing one and hiding the
 * others, whether the picker or the constructor calls it. The picker and the aurora stand outside
 * the layouts, so eventFilter() and resizeEvent() place them by hand. A change of the glass look
 * runs through followLook() and preferredScheme() to the colour scheme set on this view.
 */
#include "Parcelo/main/RootView.h"

#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/GlassLookSettings.h"
#include "OrlinGlass/SegmentedPicker.h"
#include "Parcelo/main/AppAurora.h"
#include "Parcelo/main/GlassSection.h"
#include "Parcelo/main/MainView.h"
#include "Parcelo/main/engine/AppInfo.h"
#include "Parcelo/main/engine/WindowTexts.h"
#include "Velmora/ui/AboutView.h"
#include "Velmora/ui/Environment.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

RootView::RootView(QWidget *parent)
    : QWidget(parent)
    , m_aurora(new AppAurora(this))
{
    setObjectName(QStringLiteral("root"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 28, 0, 0);
    layout->setSpacing(12);

    m_tabs = new SegmentedPicker;
    m_tabs->setObjectName(QStringLiteral("root.tabs"));
    m_tabs->addSegment(WindowText::tabHome(), 0, QStringLiteral("tab.home"));
    m_tabs->addSegment(WindowText::tabAppearance(), 1, QStringLiteral("tab.appearance"));
    m_tabs->addSegment(WindowText::tabAbout(), 2, QStringLiteral("tab.about"));
    connect(m_tabs, &SegmentedPicker::picked, this, [this](const QVariant &tag) { setTab(tag.toInt()); });
    // The switcher is as wide as the window allows, never wider than 360, and centred.
    m_tabBar = new QWidget;
    m_tabBar->setObjectName(QStringLiteral("root.tabBar"));
    // The picker gets a parent but no layout: a layout would fill the bar, while the event filter
    // limits the width and centres it.
    m_tabs->setParent(m_tabBar);
    // With no layout the bar cannot learn its height from the picker, so it is fixed from the size
    // hint, read after the segments were added.
    m_tabBar->setFixedHeight(m_tabs->sizeHint().height());
    m_tabBar->installEventFilter(this);
    layout->addWidget(m_tabBar);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("root.content"));
    auto *pages = new QVBoxLayout(content);
    pages->setContentsMargins(16, 0, 16, 16);
    pages->setSpacing(0);

    m_home = new MainView;
    pages->addWidget(m_home);

    m_appearance = new GlassSection(WindowText::appearanceTitle());
    m_appearance->setObjectName(QStringLiteral("section.appearance"));
    m_appearance->addWidget(new GlassLookSettings);
    pages->addWidget(m_appearance);

    m_about = new VLAboutView(
        WindowText::appName(), AppInfo::version(), AppInfo::icon(), WindowText::aboutText(), WindowText::aboutLines());
    m_about->setObjectName(QStringLiteral("about"));
    pages->addWidget(m_about);
    // Takes the spare height, so that a short page stays at the top instead of being stretched.
    pages->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("root.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scrolling area is no control of its own: Tab goes from the tabs to the page's controls.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The page follows the viewport's width. It has to, as there is no horizontal bar to bring a
    // cut-off part into view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The aurora shows through the scrolling area.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget() turned it on
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px; min-height: 28px;"
        " margin: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    layout->addWidget(m_scroll, 1);

    // The aurora is a sibling of the tab bar and the scrolling area, so it has to lie beneath them
    // in the stacking order.
    m_aurora->lower();
    connect(&GlassLook::shared(), &GlassLook::changed, this, &RootView::followLook);
    followLook();
    // Comes last because setTab() uses the picker, all three pages and the scrolling area. It also
    // hides the two pages that are not chosen.
    setTab(0);
}

void RootView::setTab(int tab)
{
    m_tab = tab;
    // The member keeps the number as given, while the display folds it: after setTab(7) tab()
    // returns 7, and segment 2 and the About page are shown.
    const int shown = tab == 0 || tab == 1 ? tab : 2;
    m_tabs->select(shown);
    // Every page is built once; the chosen one is shown. The home screen reads the shared state
    // objects, so it shows the same state, history and diagnostics whenever it comes back.
    m_home->setVisible(shown == 0);
    m_appearance->setVisible(shown == 1);
    m_about->setVisible(shown == 2);
    // The pages share one scroll bar, so without this a new page would open at the position left
    // by the previous one.
    m_scroll->verticalScrollBar()->setValue(0);
}

// The comparison is exact and case-sensitive: "Dark" with a capital gives no scheme, just as
// "system" does.
std::optional<Look::ColorScheme> RootView::preferredScheme(const QString &theme)
{
    if (theme == QLatin1String("light"))
        return Look::ColorScheme::Light;
    if (theme == QLatin1String("dark"))
        return Look::ColorScheme::Dark;
    return std::nullopt;
}

void RootView::followLook()
{
    // An empty scheme is passed on too; skipping it would leave dark in force after a move from
    // dark to system.
    VLEnvironment::setColorScheme(this, preferredScheme(GlassLook::shared().theme()));
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabBar && event->type() == QEvent::Resize) {
        // A bar 500 wide gives a picker 360 wide at x = 70; a bar 300 wide gives 300 at x = 0.
        const int width = std::min(maxTabsWidth, m_tabBar->width());
        m_tabs->setGeometry((m_tabBar->width() - width) / 2, 0, width, m_tabBar->height());
    }
    // The event is watched, not consumed, so the bar still gets its own resize.
    return QWidget::eventFilter(watched, event);
}

void RootView::resizeEvent(QResizeEvent *event)
{
    // No layout holds the aurora, so it is given the whole area at each resize; rect() already has
    // the new size here.
    m_aurora->setGeometry(rect());
    QWidget::resizeEvent(event);
}
