#pragma once

#include <QColor>
#include <QDateTime>

#include <functional>

class QHBoxLayout;
class QWidget;

// What the small one-line status capsules (the busy line, the offline banner) share: their
// padding, the tinted capsule painted behind the row, and the secondary ink of their quiet parts.
namespace VLCapsule {

inline constexpr qreal iconPoints = 9;

// A row filling `owner` inside the capsule's padding (8 across, 3 down), `spacing` apart.
QHBoxLayout *row(QWidget *owner, int spacing);

// Paints the capsule over the whole of `owner`: `ink` at `fillAlpha` inside, and at 0.22 along a
// half-point edge drawn just inside the outline.
void paint(QWidget *owner, const QColor &ink, qreal fillAlpha);

// The secondary ink of the live look, or the primary colour at half opacity without one.
QColor secondaryInk(bool dark);

// `color` with its opacity multiplied by `alpha`.
QColor withAlpha(QColor color, qreal alpha);

} // namespace VLCapsule

// The time a view reads: the real clock unless a test has set its own.
class VLViewClock
{
public:
    QDateTime now() const { return m_test ? m_test() : QDateTime::currentDateTime(); }
    // An empty function restores the real clock.
    void setForTesting(std::function<QDateTime()> clock) { m_test = std::move(clock); }

private:
    std::function<QDateTime()> m_test;
};
