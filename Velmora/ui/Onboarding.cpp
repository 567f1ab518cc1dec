/*
 * Shows a run of introductory pages and stores a flag per app once the user is through them. The
 * view builds its widgets once and keeps a page index; next moves the index, and showPage fills
 * the same symbol, labels and dots from the page at that index. Skip and the main button on the
 * last page both end in finish, which stores the flag and then calls the app's callback. The free
 * functions read, set and remove that flag in whichever defaults store they are given.
 */
#include "Velmora/ui/Onboarding.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace {

// The page's symbol, 44 points semibold, laid in the look's fill gradient from top leading to
// bottom trailing, in a frame 60 high.
class PageSymbol final : public QWidget
{
public:
    explicit PageSymbol(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("onboardingSymbol"));
        setFixedHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        vlFollowLook(this);
    }

    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        update();
    }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal scale = devicePixelRatioF();
        // The white is only a mask: the gradient below replaces the colour and keeps the glyph's
        // transparency.
        QImage glyph = VLSymbolIcons::image(m_symbol, 44, Qt::white, std::nullopt, scale);
        if (glyph.isNull())
            return;
        const bool dark = VLEnvironment::isDark(this);
        // The size in logical units, which both the gradient and the centring use: an image 88
        // pixels wide with a pixel ratio of 2 counts as 44.
        const QSizeF size = glyph.deviceIndependentSize();
        {
            // The enclosing block ends this painter before the image is drawn onto the widget.
            QPainter tone(&glyph);
            // SourceIn keeps the fill only where the glyph already has opacity; the default mode
            // would paint a full rectangle.
            tone.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), size.height()));
            gradient.setColorAt(0, Look::fillColor().resolve(dark));
            gradient.setColorAt(1, Look::fill2Color().resolve(dark));
            tone.fillRect(QRectF(QPointF(0, 0), size), gradient);
        }
        QPainter painter(this);
        painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    }

private:
    QString m_symbol;
};

// One 7-point circle per page, 6 apart: the page on show in the accent colour, the others in the
// primary colour at 0.18.
class PageDots final : public QWidget
{
public:
    PageDots(int count, QWidget *parent)
        : QWidget(parent)
        , m_count(count)
    {
        setObjectName(QStringLiteral("onboardingDots"));
        // Three pages give 3 × 7 + 2 × 6 = 33. With no pages the formula would give -6, hence the
        // separate 0.
        setFixedSize(count > 0 ? count * 7 + (count - 1) * 6 : 0, 7);
        vlFollowLook(this);
    }

    void setCurrent(int index)
    {
        m_current = index;
        update();
    }
    int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const bool dark = VLEnvironment::isDark(this);
        for (int i = 0; i < m_count; ++i) {
            painter.setBrush(i == m_current ? Look::accentColor().resolve(dark) : VLSystemColor::primary(dark, 0.18));
            // A step of 13 is one circle plus one gap: three circles start at 0, 13 and 26, and
            // the last ends at 33, the fixed width. The two sums must change together.
            painter.drawEllipse(QRectF(i * 13.0, 0, 7, 7));
        }
    }

private:
    int m_count;
    int m_current = 0;
};

} // namespace

// Each page built here draws a new id, so two pages with the same texts can still be told apart.
VLOnboardingPage::VLOnboardingPage(const QString &symbol, const QString &title, const QString &text)
    : id(QUuid::createUuid())
    , symbol(symbol)
    , title(title)
    , text(text)
{ }

namespace VLOnboarding {

QString key(const QString &app)
{
    // An app named "notes" gets "vl.onboarded.notes". Flags already stored are found by this exact
    // text, so changing the prefix would lose them.
    return QStringLiteral("vl.onboarded.") + app;
}

bool needed(const QString &app, UserDefaults &defaults)
{
    return !defaults.boolValue(key(app));
}

void done(const QString &app, UserDefaults &defaults)
{
    defaults.set(key(app), true);
}

void reset(const QString &app, UserDefaults &defaults)
{
    defaults.remove(key(app));
}

} // namespace VLOnboarding

VLOnboardingView::VLOnboardingView(
    const QString &app, const QList<VLOnboardingPage> &pages, std::function<void()> onFinish, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_pages(pages)
    , m_onFinish(std::move(onFinish))
{
    setObjectName(QStringLiteral("vlOnboarding"));
    // The column is at most 520 wide and as high as what it holds, centred in whatever room the
    // app gives.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QWidget(this);
    frame->setMaximumWidth(520);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // The frame takes the width first, up to its maximum, and the two spacers share what is left:
    // a view 800 wide gives 520 to the frame and 140 to each side.
    outer->addStretch(0);
    outer->addWidget(frame, 1, Qt::AlignVCenter);
    outer->addStretch(0);

    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    m_page = new QWidget(frame);
    m_page->setObjectName(QStringLiteral("onboardingPage"));
    auto *page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    m_symbol = new PageSymbol(m_page);
    page->addWidget(m_symbol);
    m_title = new VLLabel({}, m_page);
    m_title->setObjectName(QStringLiteral("onboardingTitle"));
    m_title->setFont(VLKitFonts::system(20, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    page->addWidget(m_title);
    m_text = new VLLabel({}, m_page);
    m_text->setObjectName(QStringLiteral("onboardingText"));
    m_text->setInk(VLInk(VLInkLevel::secondary));
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    m_text->setWidthLimit(420);
    page->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addWidget(m_page);

    m_dots = new PageDots(int(m_pages.size()), frame);
    m_dots->setVisible(!m_pages.isEmpty());
    column->addWidget(m_dots, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    m_skip = new QPushButton(VL::t(QStringLiteral("onboarding.skip")), frame);
    m_skip->setObjectName(QStringLiteral("onboardingSkip"));
    VLSecondaryButtonStyle::apply(m_skip);
    // Skipping goes straight to finish, so it counts as done just like reading to the end.
    connect(m_skip, &QPushButton::clicked, this, &VLOnboardingView::finish);
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    m_main = new QPushButton(frame);
    m_main->setObjectName(QStringLiteral("onboardingMain"));
    VLPrimaryButtonStyle::apply(m_main);
    connect(m_main, &QPushButton::clicked, this, &VLOnboardingView::next);
    buttons->addWidget(m_main);
    column->addLayout(buttons);

    // Return (and the keypad's Enter) press the main button anywhere in the view.
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Goes through the button's own click, so a disabled button would ignore the key as well.
        connect(shortcut, &QShortcut::activated, m_main, &QPushButton::click);
    }
    // The shortcuts work only while the focus is in the view or a child, so the view itself can
    // take the focus when no button has it.
    setFocusPolicy(Qt::StrongFocus);
    showPage();
}

void VLOnboardingView::next()
{
    // With three pages the index goes 0, 1, 2, and the next press finishes. With no pages the
    // first press finishes at once.
    if (m_index + 1 < m_pages.size()) {
        ++m_index;
        showPage();
        return;
    }
    finish();
}

void VLOnboardingView::finish()
{
    // Stored before the callback runs, so a callback that asks needed() with the standard store
    // meets the new flag. An app that asks with another store will not see it.
    VLOnboarding::done(m_app, UserDefaults::standard());
    if (m_onFinish)
        m_onFinish();
}

void VLOnboardingView::showPage()
{
    // Guards the at() below, which must not be given an index outside the list. With no pages the
    // page area is hidden and the buttons remain.
    const bool inRange = m_index >= 0 && m_index < m_pages.size();
    m_page->setVisible(inRange);
    if (inRange) {
        const VLOnboardingPage &page = m_pages.at(m_index);
        // The cast relies on the constructor, which puts a PageSymbol in this member; the same
        // holds for PageDots below.
        static_cast<PageSymbol *>(m_symbol)->setSymbol(page.symbol);
        m_title->setText(page.title);
        m_text->setText(page.text);
    }
    static_cast<PageDots *>(m_dots)->setCurrent(m_index);
    // On the last of three pages the index is 2, and 3 < 3 is false, so the button reads as start;
    // an empty list gives the same label.
    m_main->setText(
        VL::t(m_index + 1 < m_pages.size() ? QStringLiteral("onboarding.next") : QStringLiteral("onboarding.start")));
}
