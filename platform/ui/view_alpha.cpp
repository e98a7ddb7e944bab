/*
 * Keeps a view's alpha in a dynamic property and shows it through an opacity effect. setAlpha
 * records the new value at once and hands the change to ViewAnimation, so alpha() reports the
 * value last set, whatever showAlpha has put on screen.
 */
#include "platform/ui/view_alpha.h"

#include <QGraphicsOpacityEffect>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "platform/ui/view_animation.h"

namespace platform {
namespace {
constexpr const char* alphaProperty = "platformAlpha";
}

void showAlpha(QWidget* view, double alpha) {
    if (view == nullptr) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (alpha >= 1.0) {
        // Opaque views draw straight, without the effect's offscreen pass.
        if (effect != nullptr) view->setGraphicsEffect(nullptr);
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(view);
        // The view owns its effect, and setting this one deletes an effect of another kind.
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void setAlpha(QWidget* view, double alpha) {
    if (view == nullptr) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Read before the property is overwritten, or the change would start at its own end.
    const double from = platform::alpha(view);
    view->setProperty(alphaProperty, alpha);
    ViewAnimation::change(view, ViewAnimation::Property::Alpha, from, alpha);
}

double alpha(const QWidget* view) {
    if (view == nullptr) return 0.0;
    const QVariant stored = view->property(alphaProperty);
    return stored.isValid() ? stored.toDouble() : 1.0;
}

}  // namespace platform
