/*
 * Exercises animation blocks that gather frame and alpha changes between a begin and a commit and
 * then report to a stop handler. The fixture's handler appends each report to one list, so the
 * tests can check the order of stops as well as their content. Some tests switch to immediate
 * completion; others run short real animations and turn the event loop until the expected number
 * of reports has arrived. Both the values reported by the platform functions and the state of the
 * Qt widgets are compared.
 */
#include "platform/ui/view_animation.h"

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/view_alpha.h"
#include "qt_test_application.h"

namespace {

using platform::ViewAnimation;

// Equality is memberwise, so the context is compared by address and not by what it points to.
struct Stop {
    std::string id;
    bool finished;
    void* context;
    bool operator==(const Stop&) const = default;
};

class ViewAnimations : public ::testing::Test {
protected:
    // The mode is static and would otherwise carry over into the next test.
    void TearDown() override { ViewAnimation::setCompletesImmediately(false); }

    // The handler captures the fixture, so it must not be called after the test has ended; tests
    // with handlers wait for their stops before returning.
    ViewAnimation::StopHandler recorder() {
        return [this](const std::string& id, bool finished, void* context) { stops.push_back({id, finished, context}); };
    }

    std::vector<Stop> stops;
};

TEST_F(ViewAnimations, AlphaOfAnyViewAndOutsideABlockAtOnce) {
    QWidget view;
    EXPECT_DOUBLE_EQ(platform::alpha(&view), 1.0);
    // Each pair holds the value set and the value expected back: 1.5 is held to 1.0 and -1.0 to
    // 0.0. The last pair leaves the view opaque, which the check for a missing effect after the
    // loop relies on.
    const double cases[][2] = {{0.7, 0.7}, {0.0, 0.0}, {1.5, 1.0}, {-1.0, 0.0}, {1.0, 1.0}};
    for (const auto& c : cases) {
        platform::setAlpha(&view, c[0]);
        EXPECT_DOUBLE_EQ(platform::alpha(&view), c[1]) << c[0];
    }
    EXPECT_EQ(view.graphicsEffect(), nullptr) << "an opaque view draws without an effect";
    platform::setFrame(&view, QRect(10, 20, 30, 40));
    EXPECT_EQ(view.geometry(), QRect(10, 20, 30, 40));
    EXPECT_EQ(ViewAnimation::runningCount(), 0);
}

TEST_F(ViewAnimations, ImmediateModeEndsAtTheTargetsAndCallsTheStopHandlerLater) {
    ViewAnimation::setCompletesImmediately(true);
    QWidget bar, slider;
    bar.setGeometry(100, 0, 60, 320);
    slider.setGeometry(110, 10, 40, 300);
    platform::setAlpha(&slider, 0.0);
    int context = 0;
    ViewAnimation::begin("hideSliderBar", &context);
    ViewAnimation::setDuration(0.5);
    ViewAnimation::setStopHandler(recorder());
    // Frames are moved by -110, so the bar goes from x = 100 to -10 and the slider from 110 to 0.
    platform::setFrame(&bar, platform::frame(&bar).translated(-110, 0));
    platform::setFrame(&slider, platform::frame(&slider).translated(-110, 0));
    platform::setAlpha(&slider, 0.7);
    EXPECT_EQ(bar.geometry(), QRect(100, 0, 60, 320)) << "nothing moves before the commit";
    ViewAnimation::commit();
    EXPECT_EQ(bar.geometry(), QRect(-10, 0, 60, 320));
    EXPECT_EQ(slider.geometry(), QRect(0, 10, 40, 300));
    EXPECT_DOUBLE_EQ(platform::alpha(&slider), 0.7);
    EXPECT_TRUE(stops.empty()) << "the stop handler runs from the run loop";
    // Even in immediate mode the handler is only queued by the commit. Turning the event loop
    // delivers it, with the same context pointer that begin was given.
    testsupport::drainEvents();
    EXPECT_EQ(stops, (std::vector<Stop>{{"hideSliderBar", true, &context}}));
}

TEST_F(ViewAnimations, RunningAnimationReachesItsEndAndReportsTheNewValuesAtOnce) {
    QWidget view;
    view.setGeometry(0, 0, 100, 100);
    platform::setAlpha(&view, 0.0);
    ViewAnimation::begin("waitView appearance");
    ViewAnimation::setDuration(0.05);
    ViewAnimation::setStopHandler(recorder());
    platform::setAlpha(&view, 0.7);
    platform::setFrame(&view, QRect(50, 0, 100, 100));
    ViewAnimation::commit();
    EXPECT_EQ(ViewAnimation::runningCount(), 1);
    // Each entry pairs a block's name with its duration in seconds.
    EXPECT_EQ(ViewAnimation::running(), (std::vector<ViewAnimation::Running>{{"waitView appearance", 0.05}}));
    // The model values are the new ones while the views still move.
    EXPECT_DOUBLE_EQ(platform::alpha(&view), 0.7);
    EXPECT_EQ(platform::frame(&view), QRect(50, 0, 100, 100));
    // The animation needs the event loop to advance, so the test turns it until the handler has
    // reported.
    ASSERT_TRUE(testsupport::runUntil([&] { return !stops.empty(); }));
    EXPECT_EQ(stops, (std::vector<Stop>{{"waitView appearance", true, nullptr}}));
    EXPECT_EQ(view.geometry(), QRect(50, 0, 100, 100));
    auto* effect = view.graphicsEffect();
    ASSERT_NE(effect, nullptr);
    // Reads what Qt really draws with, since platform::alpha already gave the new value while the
    // fade was running.
    EXPECT_DOUBLE_EQ(effect->property("opacity").toDouble(), 0.7);
    EXPECT_EQ(ViewAnimation::runningCount(), 0);
    EXPECT_TRUE(ViewAnimation::running().empty());
}

TEST_F(ViewAnimations, ALaterChangeCutsTheEarlierAnimationShort) {
    QWidget view;
    platform::setAlpha(&view, 0.0);
    ViewAnimation::begin("fadeInView");
    // Five seconds is far longer than the second fade takes, so a quick first stop can only come
    // from being cut short.
    ViewAnimation::setDuration(5.0);
    ViewAnimation::setStopHandler(recorder());
    platform::setAlpha(&view, 1.0);
    ViewAnimation::commit();

    ViewAnimation::begin("fadeOutView");
    ViewAnimation::setDuration(0.02);
    ViewAnimation::setStopHandler(recorder());
    platform::setAlpha(&view, 0.0);
    ViewAnimation::commit();
    ASSERT_TRUE(testsupport::runUntil([&] { return stops.size() == 2; }));
    // The interrupted fade reports first and with false; its replacement runs to the end and
    // reports true.
    EXPECT_EQ(stops, (std::vector<Stop>{{"fadeInView", false, nullptr}, {"fadeOutView", true, nullptr}}));
    EXPECT_DOUBLE_EQ(platform::alpha(&view), 0.0);
    EXPECT_EQ(ViewAnimation::runningCount(), 0);

    // A change outside any block cuts a running one short too, and sticks.
    ViewAnimation::begin("long");
    ViewAnimation::setDuration(5.0);
    ViewAnimation::setStopHandler(recorder());
    platform::setAlpha(&view, 1.0);
    ViewAnimation::commit();
    platform::setAlpha(&view, 0.3);
    ASSERT_TRUE(testsupport::runUntil([&] { return stops.size() == 3; }));
    EXPECT_EQ(stops.back(), (Stop{"long", false, nullptr}));
    // A leftover step of the cancelled fade would show up here by moving the opacity away from
    // 0.3.
    testsupport::drainEvents();
    EXPECT_DOUBLE_EQ(view.graphicsEffect()->property("opacity").toDouble(), 0.3);
}

TEST_F(ViewAnimations, ABlockWithoutChangesOrWithAVanishedViewStillStops) {
    ViewAnimation::begin("showSliderBar");
    ViewAnimation::setDuration(0.5);
    ViewAnimation::setStopHandler(recorder());
    // With no change recorded there is nothing to animate, yet the handler is still owed its call,
    // since callers may continue their work from it.
    ViewAnimation::commit();
    platform::setFrame(nullptr, QRect(0, 0, 1, 1));  // a missing view is left out

    auto* doomed = new QWidget;
    ViewAnimation::begin("doomed");
    ViewAnimation::setDuration(0.05);
    ViewAnimation::setStopHandler(recorder());
    platform::setFrame(doomed, QRect(5, 5, 5, 5));
    ViewAnimation::commit();
    // The view goes away while its animation is under way. The animation must neither touch the
    // deleted widget nor lose its stop.
    delete doomed;
    ASSERT_TRUE(testsupport::runUntil([&] { return stops.size() == 2; }));
    EXPECT_EQ(stops[0].id, "showSliderBar");
    EXPECT_EQ(stops[1].id, "doomed");
}

TEST_F(ViewAnimations, NestedBlocksKeepTheirOwnSettings) {
    ViewAnimation::setCompletesImmediately(true);
    QWidget a, b;
    ViewAnimation::begin("outer");
    ViewAnimation::setStopHandler(recorder());
    platform::setAlpha(&a, 0.2);
    // Opened while the outer block is still open. The handler and alpha set from here on belong to
    // this block until its commit, after which the outer one is current again.
    ViewAnimation::begin("inner");
    ViewAnimation::setStopHandler(recorder());
    platform::setAlpha(&b, 0.4);
    ViewAnimation::commit();
    EXPECT_DOUBLE_EQ(b.graphicsEffect()->property("opacity").toDouble(), 0.4);
    EXPECT_EQ(a.graphicsEffect(), nullptr) << "the outer block is still open";
    ViewAnimation::commit();
    testsupport::drainEvents();
    // Stops follow the order of the commits, so the inner block reports first.
    EXPECT_EQ(stops, (std::vector<Stop>{{"inner", true, nullptr}, {"outer", true, nullptr}}));
    ViewAnimation::commit();  // nothing open: ignored
}

}  // namespace
