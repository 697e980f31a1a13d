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

}  // namespace

QAccessibleInterface* accessibleComboBoxFactory(const QString& className, QObject* object)
{
    auto* box = qobject_cast<NamedComboBox*>(object);
    if (!box || className != QLatin1String(NamedComboBox::staticMetaObject.className())) return nullptr;
    return new AccessibleComboBox(box);
}

void installAccessibleComboBoxes() { QAccessible::installFactory(accessibleComboBoxFactory); }
