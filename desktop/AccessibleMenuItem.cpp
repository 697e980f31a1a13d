/*
 * Presents a QAction in a menu or menu bar to Qt's accessibility layer, with its name, state,
 * place on the screen and actions. The factory makes an AccessibleMenuItem for an action that has
 * such an owner, and Qt then queries that object. Nothing is cached: each answer is read from the
 * action and its owner at the time of the call.
 */
#include "desktop/AccessibleMenuItem.h"

#include "desktop/SpokenName.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

namespace {

// The menu or menu bar that shows the action (the first that does).
QWidget* ownerOf(QAction* action)
{
    // An action can also sit in a toolbar or behind a button; those objects are passed over, as
    // they are no menu.
    for (QObject* o : action->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return static_cast<QWidget*>(o);
    return nullptr;
}

class AccessibleMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit AccessibleMenuItem(QAction* action) : m_action(action) {}

    // The methods below use m_action without testing it, so a caller must find the interface valid
    // before asking for more.
    bool isValid() const override { return m_action && owner(); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        QWidget* w = owner();
        return w && w->window() ? w->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && m_action->menu() ? QAccessible::queryAccessibleInterface(m_action->menu()) : nullptr;
    }
    int childCount() const override { return m_action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && m_action->menu() && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return spokenName(m_action->text());
        case QAccessible::Accelerator: return m_action->shortcut().toString(QKeySequence::NativeText);
        default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        QWidget* w = owner();
        QRect r;
        // The geometry is in the owner's own coordinates, while accessibility wants the screen's,
        // hence the mapping below. An item without a valid rectangle gets an empty one.
        if (auto* menu = qobject_cast<QMenu*>(w)) r = menu->actionGeometry(m_action);
        else if (auto* bar = qobject_cast<QMenuBar*>(w)) r = bar->actionGeometry(m_action);
        return w && r.isValid() ? QRect(w->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }
    QAccessible::Role role() const override
    {
        return m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QWidget* w = owner();
        // An item of a closed menu still exists for the screen reader, but is reported invisible
        // until the menu is shown.
        if (!w || !w->isVisible() || !m_action->isVisible()) s.invisible = true;
        if (!m_action->isEnabled()) s.disabled = true;
        if (m_action->isCheckable()) s.checkable = true;
        if (m_action->isChecked()) s.checked = true;
        if (m_action->menu()) s.hasPopup = true;
        s.focusable = !m_action->isSeparator();
        QAction* active = nullptr;
        if (auto* menu = qobject_cast<QMenu*>(w)) active = menu->activeAction();
        else if (auto* bar = qobject_cast<QMenuBar*>(w)) active = bar->activeAction();
        if (active == m_action) s.focused = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The class has two bases, so the cast must come before the pointer turns into void*: a
        // plain this would point at the QAccessibleInterface part.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!m_action->isEnabled() || m_action->isSeparator()) return {};
        return m_action->menu() ? QStringList{pressAction(), showMenuAction()} : QStringList{pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!m_action->isEnabled()) return;
        // Only an item without a submenu is triggered. With a submenu the name is not looked at,
        // so Press and ShowMenu both open it, or close it when it is visible.
        if (!m_action->menu() && name == pressAction()) {
            m_action->trigger();
            return;
        }
        // A menu opens, or closes when it is open.
        if (m_action->menu() && m_action->menu()->isVisible()) {
            m_action->menu()->hide();
            return;
        }
        if (auto* bar = qobject_cast<QMenuBar*>(owner())) bar->setActiveAction(m_action);
        else if (auto* menu = qobject_cast<QMenu*>(owner())) menu->setActiveAction(m_action);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == pressAction() && !m_action->shortcut().isEmpty()
                   ? QStringList{m_action->shortcut().toString(QKeySequence::NativeText)}
                   : QStringList();
    }

private:
    QWidget* owner() const { return m_action ? ownerOf(m_action) : nullptr; }
    // Becomes null when the action is deleted, so an interface that outlives its action turns
    // invalid instead of pointing at freed memory.
    QPointer<QAction> m_action;
};

}  // namespace

QAccessibleInterface* accessibleMenuItemFactory(const QString& className, QObject* object)
{
    // Qt calls a factory with the object's class name and then those of its base classes, so a
    // subclass of QAction is still served when its turn comes to "QAction". A null answer lets Qt
    // go on looking.
    if (className != QLatin1String("QAction")) return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    return action && ownerOf(action) ? new AccessibleMenuItem(action) : nullptr;
}

void installAccessibleMenuItems() { QAccessible::installFactory(accessibleMenuItemFactory); }
