#pragma once
// The menus' items as a screen reader meets them: each item and each menu title is named by its
// words alone (spokenName: no access key, no shortcut, no "..."), in every language; the shortcut
// is its own property. Otherwise as Qt's own items: role, states, Press and ShowMenu.
class QAccessibleInterface;
class QObject;
class QString;

// The factory: an interface for an action shown in a menu or the menu bar, else nullptr.
QAccessibleInterface* accessibleMenuItemFactory(const QString& className, QObject* object);
// Installs it; call once after the application object is made.
void installAccessibleMenuItems();
