#pragma once

#include <QStyle>

#include <functional>

class QAbstractButton;

// One type for either of the kit's button styles, so that a button can take the primary or the
// secondary style by what holds at run time:
//
//     (ready ? AnyButtonStyle::secondary() : AnyButtonStyle::primary()).apply(button);
//
// `make` gives the style; applying it restyles the button unless it already wears that style.
class AnyButtonStyle
{
public:
    using Make = std::function<QStyle *()>;

    explicit AnyButtonStyle(Make make);

    // The kit's primary and secondary button styles.
    static AnyButtonStyle primary();
    static AnyButtonStyle secondary();

    QStyle *style() const { return m_make(); }
    void apply(QAbstractButton *button) const;

private:
    Make m_make;
};
