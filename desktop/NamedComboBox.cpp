#include "desktop/NamedComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

namespace {

// The list of box with its current item selected: Qt selects it only when the list opens, and a
// screen reader reads a list's value from its selected item. The list is made here when it was
// not yet (Qt makes it when it first opens).
QAbstractItemView* listWithCurrentSelected(QComboBox* box)
{
    QAbstractItemView* list = box->view();
    if (!list || !list->selectionModel()) return list;
    const QModelIndex item = box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
    if (list->selectionModel()->currentIndex() != item)
        list->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    return list;
}

class AccessibleComboBox : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return comboBox()->accessibleName().isEmpty() ? comboBox()->currentText() : comboBox()->accessibleName();
        case QAccessible::Value: return comboBox()->currentText();
        case QAccessible::Description: return comboBox()->accessibleDescription();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = comboBox()->view() && comboBox()->view()->isVisible();
        return s;
    }

    // The list of items is the first child, its current item selected; a context menu of the
    // box's own is the next while it is open (Qt leaves pop-up menus out of the application's
    // tree, and a screen reader would find it nowhere).
    int childCount() const override { return (listWithCurrentSelected(comboBox()) ? 1 : 0) + (openMenu() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        QAbstractItemView* list = listWithCurrentSelected(comboBox());
        if (list && index == 0) return QAccessible::queryAccessibleInterface(list);
        if (QMenu* menu = openMenu(); menu && index == (list ? 1 : 0))
            return QAccessible::queryAccessibleInterface(menu);
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) return -1;
        const bool list = comboBox()->view() != nullptr;
        if (list && child->object() == comboBox()->view()) return 0;
        if (QMenu* menu = openMenu(); menu && child->object() == menu) return list ? 1 : 0;
        return -1;
    }
    QMenu* openMenu() const
    {
        for (QMenu* menu : comboBox()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) return menu;
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == showMenuAction()) comboBox()->showPopup();
        else QAccessibleWidget::doAction(name);
    }
};

// Keeps the selection of the list, once it has been made, on the current item. A list not made
// yet is left to be made when it opens or a screen reader asks for it: a window holds dozens of
// lists, and making them all would slow its start.
void selectCurrentInList(QComboBox* box)
{
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
        if (box->findChild<QAbstractItemView*>()) listWithCurrentSelected(box);
    });
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent) { selectCurrentInList(this); }

NamedFontComboBox::NamedFontComboBox(QWidget* parent) : QFontComboBox(parent) { selectCurrentInList(this); }

QAccessibleInterface* accessibleComboBoxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(NamedComboBox::staticMetaObject.className()))
        if (auto* box = qobject_cast<NamedComboBox*>(object)) return new AccessibleComboBox(box);
    if (className == QLatin1String(NamedFontComboBox::staticMetaObject.className()))
        if (auto* box = qobject_cast<NamedFontComboBox*>(object)) return new AccessibleComboBox(box);
    return nullptr;
}

void installAccessibleComboBoxes() { QAccessible::installFactory(accessibleComboBoxFactory); }
