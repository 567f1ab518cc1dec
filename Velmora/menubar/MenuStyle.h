#pragma once

class QMenu;

// The drawing of the status item's menus: the platform's own, except that a check box's rim
// stands out from the menu's background at 3:1 or more, in light and dark alike (the platform
// style draws it a shade off the background, unseen in a dark menu).
namespace VLMenuStyle {

// Gives the menu this drawing, and each of its submenus as it opens.
void apply(QMenu *menu);

} // namespace VLMenuStyle
