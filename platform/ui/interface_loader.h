#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QWidget;

namespace platform {

// What an owner offers an interface file: outlets (its fields, filled with the
// file's objects of the same name) and actions (its methods, by name, which
// the file's controls send). The file decides the wiring: a control names the
// action for an event in a dynamic property ("onTouchUpInside" = "doPhoto:").
//
// Events: onTouchDown, onTouchUpInside, onTouchUpOutside, onValueChanged.
//
// A view's alpha may be stored in the file as the property "alpha" (0 to 1);
// the loaded view shows it (setAlpha).
class InterfaceBindings {
public:
    using Action = std::function<void(QObject* sender)>;

    // Binds `*field` to the file's object named `name`, which must be a T.
    template <class T>
    void outlet(const QString& name, T** field) {
        outlets_[name] = [field](QObject* object) -> bool {
            T* typed = qobject_cast<T*>(object);
            if (typed == nullptr) return false;
            *field = typed;
            return true;
        };
    }

    // The same for a field that must not outlive the object it names.
    template <class T>
    void outlet(const QString& name, QPointer<T>* field) {
        outlets_[name] = [field](QObject* object) -> bool {
            T* typed = qobject_cast<T*>(object);
            if (typed == nullptr) return false;
            *field = typed;
            return true;
        };
    }

    void action(const QString& name, Action action) { actions_[name] = std::move(action); }

private:
    friend QWidget* loadInterfaceFile(const std::string&, const InterfaceBindings&, QWidget*);
    std::map<QString, std::function<bool(QObject*)>> outlets_;
    std::map<QString, Action> actions_;
};

// Loads the interface file `name` (name.ui in the bundle) with its outlets
// and actions bound to `owner`. The actions call back into the owner, so the
// owner must outlive the loaded views. Returns the file's top view, a child of
// `parent`; null, with a log line, when the file is missing or unreadable.
QWidget* loadInterfaceFile(const std::string& name, const InterfaceBindings& owner, QWidget* parent = nullptr);

// Lets interface files create views of the application's own classes.
using ViewFactory = std::function<QWidget*(QWidget* parent)>;
void registerViewClass(const QString& className, ViewFactory factory);

}  // namespace platform
