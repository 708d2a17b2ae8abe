#include "windows/accessibility.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

namespace accessibility {

void nameClearButton(QLineEdit& field, const QString& name)
{
    for (QToolButton* button : field.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        button->setAccessibleName(name);
}

void tellCursorBeforeShowing(QLineEdit& field)
{
    field.setCursorPosition(0);
}

} // namespace accessibility

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QWindow>

namespace accessibility {
namespace {

// A command of a menu, as Qt's own menu items show it, with its shortcut as
// the key binding of its one action.
class MenuCommand : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuCommand(QMenu* menu, QAction* action)
        : menu(menu)
        , command(action)
    {
    }

    bool isValid() const override { return menu && command; }
    QObject* object() const override { return command; }
    QWindow* window() const override { return menu ? menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override
    {
        return command->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: return QString(command->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")));
        case QAccessible::Accelerator: return shortcut();
        default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        const QRect place = menu->actionGeometry(command);
        return QRect(menu->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.disabled = !command->isEnabled();
        state.invisible = !command->isVisible() || !menu->isVisible();
        state.focused = state.selected = menu->activeAction() == command;
        state.hotTracked = state.focused;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && command->isEnabled()) {
            menu->setActiveAction(command);
            command->trigger();
            menu->hide();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return shortcut().isEmpty() ? QStringList() : QStringList{shortcut()};
    }

private:
    QString shortcut() const { return command->shortcut().toString(QKeySequence::NativeText); }

    QPointer<QMenu> menu;
    QPointer<QAction> command;
};

QAccessibleInterface* menuCommandAccessible(const QString&, QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    if (!action || action->shortcut().isEmpty())
        return nullptr;
    for (QObject* shownIn : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(shownIn))
            return new MenuCommand(menu, action);
    return nullptr;
}

} // namespace

void tellShortcutsOfMenuCommands()
{
    static const bool installed = (QAccessible::installFactory(menuCommandAccessible), true);
    Q_UNUSED(installed);
}

} // namespace accessibility
