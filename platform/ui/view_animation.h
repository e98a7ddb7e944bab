#pragma once
#include <QRect>
#include <QVariant>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// Named view animations: begin a block, set its duration and stop handler,
// change frames (setFrame) and alphas (setAlpha), commit. Changes made while a
// block is open are animated from the current to the new value when the block
// is committed; outside a block they apply at once. Main thread only.
//
//   ViewAnimation::begin("hideSliderBar");
//   ViewAnimation::setDuration(0.5);
//   setFrame(sliderBar, frame(sliderBar).translated(-110, 0));
//   ViewAnimation::commit();
class ViewAnimation {
public:
    // Told when a committed block stops: `finished` is false when a later
    // change of the same view's same property cut it short.
    using StopHandler = std::function<void(const std::string& animationId, bool finished, void* context)>;

    static void begin(const std::string& animationId, void* context = nullptr);
    static void setDuration(double seconds);  // default 0.2 s
    static void setStopHandler(StopHandler handler);
    static void commit();

    // Tests: committed blocks take their end values at once; the stop handler
    // is still called afterwards, from the run loop.
    static void setCompletesImmediately(bool immediately);
    static bool completesImmediately();

    // Number of committed blocks still running.
    static int runningCount();
    // The committed blocks still running, oldest first (tests check names and
    // durations).
    struct Running {
        std::string animationId;
        double duration;
        bool operator==(const Running&) const = default;
    };
    static std::vector<Running> running();

    enum class Property { Alpha, Frame };
    // Used by setAlpha and setFrame.
    static void change(QWidget* view, Property property, const QVariant& from, const QVariant& to);
    // The end value of a running animation of that property, if any.
    static QVariant targetOf(const QWidget* view, Property property);
};

// A view's frame (its geometry in the parent's coordinates, in points).
// Inside an open block the change is animated; frame() then reports the new
// frame at once, so that a second block computes from where the first ends.
void setFrame(QWidget* view, const QRect& frame);
QRect frame(const QWidget* view);

}  // namespace platform
