/*
 * Builds a view tree from a .ui file in the bundle and ties it to its owner. loadInterfaceFile has
 * Loader create the widgets, taking classes in a shared table from their factories and the rest
 * from Qt, then gives scroll views their content, shows stored alphas, fills the outlets and
 * connects the actions. A missing or unreadable file ends the load with null, while an outlet or
 * action that does not fit is logged and skipped.
 */
#include "platform/ui/interface_loader.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QDir>
#include <QFile>
#include <QUiLoader>
#include <QWidget>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/view_alpha.h"

namespace platform {
namespace {

// The table is a function's static, so it is built on first use and registerViewClass finds it
// ready even while other globals are still being initialised.
std::map<QString, ViewFactory>& viewClasses() {
    static std::map<QString, ViewFactory> classes = {
        {"SegmentedControl", [](QWidget* p) -> QWidget* { return new SegmentedControl(p); }},
        {"Switch", [](QWidget* p) -> QWidget* { return new Switch(p); }},
        {"Slider", [](QWidget* p) -> QWidget* { return new Slider(p); }},
        {"ImageView", [](QWidget* p) -> QWidget* { return new ImageView(p); }},
        {"ActivityIndicator", [](QWidget* p) -> QWidget* { return new ActivityIndicator(p); }},
        {"ScrollView", [](QWidget* p) -> QWidget* { return new ScrollView(p); }},
    };
    return classes;
}

class Loader : public QUiLoader {
public:
    // QUiLoader calls this for the widgets it builds, so the table is asked before Qt's own
    // classes. The prefix is 10 characters long: "platform::Slider" and "Slider" both find the
    // entry "Slider", so classes must be registered under their bare names.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QString bare = className;
        if (bare.startsWith(QLatin1String("platform::"))) bare = bare.mid(10);
        const auto found = viewClasses().find(bare);
        if (found == viewClasses().end()) return QUiLoader::createWidget(className, parent, name);
        QWidget* view = found->second(parent);
        if (view != nullptr) view->setObjectName(name);
        return view;
    }
};

// The signal that a control sends for an event, connected to `call`.
bool connectEvent(QObject* control, const QString& event, const std::function<void()>& call) {
    // The control is also the connection's context, so the connection ends with it and `call` may
    // hold its raw pointer.
    auto hook = [&](auto* typed, auto signal) {
        QObject::connect(typed, signal, control, call);
        return true;
    };
    if (auto* slider = qobject_cast<Slider*>(control)) {
        if (event == "onTouchDown") return hook(slider, &Slider::touchDown);
        if (event == "onValueChanged") return hook(slider, &Slider::valueChanged);
        if (event == "onTouchUpInside") return hook(slider, &Slider::touchUpInside);
        if (event == "onTouchUpOutside") return hook(slider, &Slider::touchUpOutside);
        return false;
    }
    if (auto* segments = qobject_cast<SegmentedControl*>(control)) {
        if (event == "onValueChanged") return hook(segments, &SegmentedControl::valueChanged);
        return false;
    }
    // A Switch is a QAbstractButton too, so it must be tried before the button branch, which would
    // also accept touch events. Here it answers to onValueChanged alone.
    if (auto* flip = qobject_cast<Switch*>(control)) {
        if (event == "onValueChanged") return hook(flip, &Switch::valueChanged);
        return false;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (event == "onTouchDown") return hook(button, &QAbstractButton::pressed);
        if (event == "onTouchUpInside") return hook(button, &QAbstractButton::clicked);
        // clicked follows a click, whereas toggled would also fire when the program calls
        // setChecked.
        if (event == "onValueChanged" && button->isCheckable()) return hook(button, &QAbstractButton::clicked);
        return false;
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        if (event == "onTouchDown") return hook(slider, &QAbstractSlider::sliderPressed);
        // sliderMoved reports a drag of the handle; QAbstractSlider::valueChanged would also
        // report values that the program sets.
        if (event == "onValueChanged") return hook(slider, &QAbstractSlider::sliderMoved);
        if (event == "onTouchUpInside") return hook(slider, &QAbstractSlider::sliderReleased);
        return false;
    }
    return false;
}

// Designer puts a scroll area's content in a child of its own; make it the
// scrolled view.
void adoptScrollContents(QWidget* root) {
    // findChildren leaves out the root itself, which may be a scroll view too.
    QList<ScrollView*> views = root->findChildren<ScrollView*>();
    if (auto* self = qobject_cast<ScrollView*>(root)) views.prepend(self);
    for (ScrollView* view : views) {
        if (view->widget() != nullptr) continue;
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child == view->viewport() || child->inherits("QScrollBar") || child->parent() != view) continue;
            if (child->objectName().startsWith(QLatin1String("qt_"))) continue;
            // The search stops at the first fitting child: setWidget takes ownership, and a second
            // call would delete the widget set before.
            view->setWidget(child);
            break;
        }
    }
}

// Reads the wiring from the object's dynamic properties. "onTouchDown" counts as an event because
// its third character is upper case; "once" and a bare "on" are passed over. An unknown action or
// event costs only that one connection.
void bindActions(const std::string& file, QObject* object, const std::map<QString, InterfaceBindings::Action>& actions) {
    for (const QByteArray& property : object->dynamicPropertyNames()) {
        const QString event = QString::fromLatin1(property);
        if (!event.startsWith(QLatin1String("on")) || event.size() < 3 || !event[2].isUpper()) continue;
        const QString actionName = object->property(property.constData()).toString();
        const auto found = actions.find(actionName);
        if (found == actions.end()) {
            logFormat("%s: %s sends %s, which its owner does not have", file.c_str(),
                      object->objectName().toUtf8().constData(), actionName.toUtf8().constData());
            continue;
        }
        // The closure gets its own copy of the action, so the bindings themselves need not outlive
        // the load.
        const InterfaceBindings::Action action = found->second;
        if (!connectEvent(object, event, [action, object] { action(object); })) {
            logFormat("%s: %s has no event %s", file.c_str(), object->objectName().toUtf8().constData(),
                      property.constData());
        }
    }
}

// An alpha that the file stores is shown, as the view's own.
void applyStoredAlpha(QObject* object) {
    // A view without the property yields an invalid variant and is left untouched; setAlpha clamps
    // a number outside 0 to 1.
    auto* view = qobject_cast<QWidget*>(object);
    if (view == nullptr) return;
    const QVariant stored = view->property("alpha");
    bool isNumber = false;
    const double alpha = stored.toDouble(&isNumber);
    if (stored.isValid() && isNumber) setAlpha(view, alpha);
}

}  // namespace

void registerViewClass(const QString& className, ViewFactory factory) {
    // An existing entry, built-in ones included, is replaced for later lookups.
    viewClasses()[className] = std::move(factory);
}

QWidget* loadInterfaceFile(const std::string& name, const InterfaceBindings& owner, QWidget* parent) {
    const std::string path = pathForResource(name, "ui");
    if (path.empty()) {
        logFormat("Interface file %s.ui not found", name.c_str());
        return nullptr;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        logFormat("Interface file %s.ui cannot be read", name.c_str());
        return nullptr;
    }
    Loader loader;
    // Images that the file names are found beside it, in the bundle.
    loader.setWorkingDirectory(QDir(QString::fromStdString(resourceFolder())));
    QWidget* root = loader.load(&file, parent);
    if (root == nullptr) {
        logFormat("Interface file %s.ui is not valid: %s", name.c_str(), loader.errorString().toUtf8().constData());
        return nullptr;
    }
    adoptScrollContents(root);

    QList<QObject*> objects = root->findChildren<QObject*>();
    // The root goes first, so it wins an outlet when a descendant has the same name.
    objects.prepend(root);
    for (QObject* object : objects) applyStoredAlpha(object);
    for (const auto& [outletName, bind] : owner.outlets_) {
        QObject* match = nullptr;
        for (QObject* object : objects) {
            if (object->objectName() == outletName) {
                match = object;
                break;
            }
        }
        // In both failures the owner's field keeps the value it had, so it needs a sound one, such
        // as null, before the load.
        if (match == nullptr) {
            logFormat("%s.ui: no %s", name.c_str(), outletName.toUtf8().constData());
        } else if (!bind(match)) {
            logFormat("%s.ui: %s is a %s, not the kind its owner expects", name.c_str(),
                      outletName.toUtf8().constData(), match->metaObject()->className());
        }
    }
    const std::string fileName = name + ".ui";
    // Connected last, so that no control can send an action before the owner's outlets are filled.
    for (QObject* object : objects) bindActions(fileName, object, owner.actions_);
    return root;
}

}  // namespace platform
