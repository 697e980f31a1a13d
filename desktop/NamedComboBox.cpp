#include "desktop/NamedComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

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

    // The list of items, when it is open, is the one child.
    int childCount() const override { return comboBox()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index != 0 || !comboBox()->view()) return nullptr;
        return QAccessible::queryAccessibleInterface(comboBox()->view());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && comboBox()->view() && child->object() == comboBox()->view() ? 0 : -1;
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

// Keeps the list's selection on the current item: Qt selects it only when the list opens, and a
// screen reader reads a list's value from its selected item.
void selectCurrentInList(QComboBox* box)
{
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        QAbstractItemView* list = box->view();
        if (!list || !list->selectionModel()) return;
        const QModelIndex item = box->model()->index(index, box->modelColumn(), box->rootModelIndex());
        list->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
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
