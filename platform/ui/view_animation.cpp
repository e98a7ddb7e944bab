/*
 * Animates the alpha and geometry of widgets in blocks that may be nested. begin() pushes a block
 * on a stack, change() records a track with a start and an end value in the innermost one, and
 * commit() pops it and hands it to start(), which moves all its tracks with one driver running
 * from 0 to 1. Committed blocks stay in a second list while they run, so that a later change can
 * take a track from them and targetOf() can report where a view is heading. The stop handler is
 * posted to the main thread however a block ends.
 */
#include "platform/ui/view_animation.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "platform/shell/main_thread.h"
#include "platform/ui/view_alpha.h"

namespace platform {
namespace {

struct Track {
    QPointer<QWidget> view;
    ViewAnimation::Property property;
    QVariant from;
    QVariant to;
};

struct Block {
    std::string id;
    void* context = nullptr;
    double duration = 0.2;
    ViewAnimation::StopHandler stopHandler;
    std::vector<Track> tracks;
    bool interrupted = false;
    QPointer<QVariantAnimation> driver;
};

std::vector<std::shared_ptr<Block>> openBlocks;
std::list<std::shared_ptr<Block>> runningBlocks;
// Read only when a block starts, so switching it leaves blocks that already run to finish at their
// own pace.
bool immediate = false;

void apply(QWidget* view, ViewAnimation::Property property, const QVariant& value) {
    if (view == nullptr) return;
    if (property == ViewAnimation::Property::Alpha) {
        showAlpha(view, value.toDouble());
    } else {
        view->setGeometry(value.toRect());
    }
}

QVariant interpolate(const Track& track, double t) {
    if (track.property == ViewAnimation::Property::Alpha) {
        const double a = track.from.toDouble();
        const double b = track.to.toDouble();
        return a + (b - a) * t;
    }
    const QRect a = track.from.toRect();
    const QRect b = track.to.toRect();
    // Rounds the distance covered, not the position: from 10 to 21 at t = 0.5 the step 5.5 becomes
    // 6, giving 16.
    auto mix = [t](int x, int y) { return x + qRound((y - x) * t); };
    return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()));
}

// The posted lambda shares ownership of the block, so its id, context and handler are still there
// when it runs, after the block has left runningBlocks.
void reportStop(const std::shared_ptr<Block>& block, bool finished) {
    if (!block->stopHandler) return;
    // From the run loop, never from inside the change that caused it.
    dispatchToMainThread([block, finished] { block->stopHandler(block->id, finished, block->context); });
}

// The caller must pass a pointer of its own, not a reference to an element of runningBlocks:
// remove() destroys that element while `block` is still needed below.
void endBlock(const std::shared_ptr<Block>& block, bool finished) {
    runningBlocks.remove(block);
    if (block->driver) {
        block->driver->disconnect();
        block->driver->stop();
        // Deleted later because this may be running inside the driver's own finished signal.
        block->driver->deleteLater();
    }
    reportStop(block, finished);
}

// A new change of a view's property takes it over from a running block.
void takeOver(QWidget* view, ViewAnimation::Property property) {
    // Emptied blocks are ended after the loop, since endBlock() erases from the list being walked
    // here.
    std::vector<std::shared_ptr<Block>> emptied;
    for (const auto& block : runningBlocks) {
        auto& tracks = block->tracks;
        const auto old = tracks.size();
        std::erase_if(tracks, [&](const Track& t) { return t.view == view && t.property == property; });
        if (tracks.size() == old) continue;
        // A block that loses one of two tracks keeps running for the other, but reports finished =
        // false when it ends.
        block->interrupted = true;
        if (tracks.empty()) emptied.push_back(block);
    }
    for (const auto& block : emptied) endBlock(block, false);
}

void start(const std::shared_ptr<Block>& block) {
    // A block that changed nothing has nothing to wait for.
    if (immediate || block->tracks.empty() || block->duration <= 0.0 || QCoreApplication::instance() == nullptr) {
        // The end values are applied before commit() returns; only the handler waits for the run
        // loop.
        for (const Track& t : block->tracks) apply(t.view, t.property, t.to);
        reportStop(block, true);
        return;
    }
    runningBlocks.push_back(block);
    auto* driver = new QVariantAnimation(QCoreApplication::instance());
    block->driver = driver;
    driver->setStartValue(0.0);
    driver->setEndValue(1.0);
    // Seconds are rounded to whole milliseconds, with 1 as the floor: 0.2 gives 200, while 0.0004
    // would come out as 0 and is raised to 1.
    driver->setDuration(std::max(1, static_cast<int>(block->duration * 1000.0 + 0.5)));
    driver->setEasingCurve(QEasingCurve::InOutQuad);
    // Both handlers hold the block weakly: runningBlocks keeps it alive, and a signal that comes
    // after it has gone does nothing.
    QObject::connect(driver, &QVariantAnimation::valueChanged, [weak = std::weak_ptr<Block>(block)](const QVariant& v) {
        if (auto b = weak.lock()) {
            for (const Track& t : b->tracks) apply(t.view, t.property, interpolate(t, v.toDouble()));
        }
    });
    QObject::connect(driver, &QVariantAnimation::finished, [weak = std::weak_ptr<Block>(block)] {
        if (auto b = weak.lock()) {
            for (const Track& t : b->tracks) apply(t.view, t.property, t.to);
            endBlock(b, !b->interrupted);
        }
    });
    driver->start();
}

}  // namespace

void ViewAnimation::begin(const std::string& animationId, void* context) {
    auto block = std::make_shared<Block>();
    block->id = animationId;
    block->context = context;
    openBlocks.push_back(std::move(block));
}

void ViewAnimation::setDuration(double seconds) {
    if (!openBlocks.empty()) openBlocks.back()->duration = seconds;
}

void ViewAnimation::setStopHandler(StopHandler handler) {
    if (!openBlocks.empty()) openBlocks.back()->stopHandler = std::move(handler);
}

// An inner block starts at its own commit, without waiting for the block around it.
void ViewAnimation::commit() {
    if (openBlocks.empty()) return;
    auto block = std::move(openBlocks.back());
    openBlocks.pop_back();
    start(block);
}

void ViewAnimation::setCompletesImmediately(bool value) { immediate = value; }
bool ViewAnimation::completesImmediately() { return immediate; }
int ViewAnimation::runningCount() { return static_cast<int>(runningBlocks.size()); }

std::vector<ViewAnimation::Running> ViewAnimation::running() {
    std::vector<Running> blocks;
    for (const auto& block : runningBlocks) blocks.push_back({block->id, block->duration});
    return blocks;
}

void ViewAnimation::change(QWidget* view, Property property, const QVariant& from, const QVariant& to) {
    if (view == nullptr) return;
    // Done even inside an open block: the running animation lets go at once, and the view stays
    // where its last frame put it until the commit.
    takeOver(view, property);
    if (openBlocks.empty()) {
        apply(view, property, to);
        return;
    }
    auto& tracks = openBlocks.back()->tracks;
    // A second change in the same block keeps the first start value.
    for (Track& t : tracks) {
        // Alpha 1 to 0.5 and then 0.5 to 0 leaves one track from 1 to 0.
        if (t.view == view && t.property == property) {
            t.to = to;
            return;
        }
    }
    tracks.push_back(Track{view, property, from, to});
}

// Searches open blocks from the innermost out, then running ones from the newest back, because two
// nested blocks may both hold a track for the same property and the latest has to win. An invalid
// QVariant means that nothing is pending.
QVariant ViewAnimation::targetOf(const QWidget* view, Property property) {
    for (auto it = openBlocks.rbegin(); it != openBlocks.rend(); ++it) {
        for (const Track& t : (*it)->tracks) {
            if (t.view == view && t.property == property) return t.to;
        }
    }
    for (auto it = runningBlocks.rbegin(); it != runningBlocks.rend(); ++it) {
        for (const Track& t : (*it)->tracks) {
            if (t.view == view && t.property == property) return t.to;
        }
    }
    return {};
}

void setFrame(QWidget* view, const QRect& newFrame) {
    if (view == nullptr) return;
    // frame(view) is evaluated before change() drops the running track, so the start value is the
    // end of a pending move, if there is one.
    ViewAnimation::change(view, ViewAnimation::Property::Frame, frame(view), newFrame);
}

QRect frame(const QWidget* view) {
    if (view == nullptr) return {};
    const QVariant target = ViewAnimation::targetOf(view, ViewAnimation::Property::Frame);
    return target.isValid() ? target.toRect() : view->geometry();
}

}  // namespace platform
