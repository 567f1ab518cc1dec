/*
 * Resolves the chosen mode and the desktop's colour scheme into light or dark, installs the
 * matching palette and announces changes. m_wasDark holds the last announced result: set() and
 * systemChanged() compare isDark() with it and store the new value before emitting, so a listener
 * that asks again sees settled state. Until set() has run once, a desktop change is announced
 * without touching the palette.
 */
#include "platform/linux/PortalAppearance.h"
#include "platform/linux/AppearanceSettings.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

Appearance *&testing()
{
    static Appearance *appearance = nullptr;
    return appearance;
}

QPalette palette(const QColor &window, const QColor &base, const QColor &alternate, const QColor &text,
    const QColor &button, const QColor &disabledText, const QColor &highlight, const QColor &link)
{
    // This constructor derives the bevel shades and other roles not set below from the button and
    // window colours.
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link.darker(120));
    // Must follow the calls above, which set a role for every colour group, the disabled one
    // included.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

} // namespace

Appearance &Appearance::shared()
{
    if (testing())
        return *testing();
    static auto *appearance = new PortalAppearance;
    return *appearance;
}

void Appearance::setForTesting(Appearance *appearance)
{
    testing() = appearance;
}

// m_mode is declared before m_wasDark, so isDark() already reads the initial System mode here.
PortalAppearance::PortalAppearance()
    : m_wasDark(isDark())
{
    connect(&AppearanceSettings::shared(), &AppearanceSettings::changed, this, &PortalAppearance::systemChanged);
}

void PortalAppearance::set(Mode mode)
{
    const bool modeChanged = mode != m_mode;
    m_mode = mode;
    m_applied = true;
    applyPalette();
    const bool dark = isDark();
    const bool darkChanged = dark != m_wasDark;
    m_wasDark = dark;
    // Going from System on a dark desktop to Dark leaves the colours alone but still emits, since
    // current() now differs.
    if (modeChanged || darkChanged)
        emit changed();
}

bool PortalAppearance::isDark() const
{
    switch (m_mode) {
    case Light:
        return false;
    case Dark:
        return true;
    case System:
        break;
    }
    // Only the value 1 means dark; an absent preference reads as 0 and so as light.
    return AppearanceSettings::shared().colorScheme().value_or(0) == 1;
}

void PortalAppearance::systemChanged()
{
    // Under a fixed Light or Dark mode isDark() ignores the desktop, so its changes end here.
    const bool dark = isDark();
    if (dark == m_wasDark)
        return;
    m_wasDark = dark;
    if (m_applied)
        applyPalette();
    emit changed();
}

void PortalAppearance::applyPalette()
{
    // Palettes belong to GUI applications; with a plain core application, or none, the mode is
    // kept but nothing is painted.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QGuiApplication::setPalette(isDark() ? darkPalette() : lightPalette());
}

QPalette PortalAppearance::lightPalette()
{
    return palette(QColor(0xEC, 0xEC, 0xEC), Qt::white, QColor(0xF4, 0xF5, 0xF5), QColor(0x1D, 0x1D, 0x1F),
        QColor(0xFB, 0xFB, 0xFB), QColor(0xA0, 0xA0, 0xA5), QColor(0x00, 0x64, 0xE1), QColor(0x00, 0x68, 0xDA));
}

QPalette PortalAppearance::darkPalette()
{
    return palette(QColor(0x32, 0x32, 0x32), QColor(0x1E, 0x1E, 0x1E), QColor(0x2A, 0x2A, 0x2A),
        QColor(0xF2, 0xF2, 0xF7), QColor(0x46, 0x46, 0x48), QColor(0x78, 0x78, 0x7D), QColor(0x0A, 0x5F, 0xD6),
        QColor(0x41, 0x9C, 0xFF));
}
