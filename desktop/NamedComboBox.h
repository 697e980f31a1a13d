#pragma once
// Drop-down lists as a screen reader meets them. Qt names a combo box on Linux by its current
// text, so the eight effect lists would all be heard as "Move up". A list marked as named (its
// accessible name is "Effect, row 3") is reported under that name here, with its current text as its value;
// it can still be opened (the press and show-menu actions) and read item by item; its current item is the selected
// one of its list from the start, not only once opened (a screen reader reads the value there).
#include <QComboBox>
#include <QFontComboBox>

class QAccessibleInterface;

// A drop-down list that a screen reader knows by its accessible name. Its own class, because Qt
// asks the factories class by class from the most derived one up, and its own factory for
// QComboBox is asked before any the program installs.
class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

// The font chooser's face list, named the same way.
class NamedFontComboBox : public QFontComboBox {
    Q_OBJECT
public:
    explicit NamedFontComboBox(QWidget* parent = nullptr);
};

// Installs the factory for the program's named lists; call once after QApplication.
void installAccessibleComboBoxes();

// The factory itself: an interface for a NamedComboBox, else nullptr.
QAccessibleInterface* accessibleComboBoxFactory(const QString& className, QObject* object);
