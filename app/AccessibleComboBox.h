#pragma once
// Drop-down lists as a screen reader meets them. Qt names a combo box on Linux by its current
// text, so the eight effect lists would all be heard as "Move up". A list marked as named (its
// accessible name is "Effect, row 3") is reported under that name here, with its current text as its value;
// it can still be opened (the press and show-menu actions) and read item by item.
class QAccessibleInterface;
class QObject;
class QString;

// The property that marks a list whose accessible name (once it has one) is its name; set it when
// the list is made.
inline constexpr const char* kNamedListProperty = "namedList";

// Installs the factory for every QComboBox of the program; call once after QApplication.
void InstallAccessibleComboBoxes();

// The factory itself (for tests): an interface for a named combo box, else nullptr.
QAccessibleInterface* AccessibleComboBoxFactory(const QString& className, QObject* object);
