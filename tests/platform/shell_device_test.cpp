/*
 * Checks the device profiles looked up by name, and the settings kept for the whole process:
 * current device, orientation, proximity monitoring and idle timer. The switches turned on here
 * are turned off again, so a later test in the same process finds them off.
 */
#include "platform/shell/device.h"

#include <gtest/gtest.h>

#include "platform/shell/idle_timer.h"

namespace {

using platform::InterfaceIdiom;

TEST(DeviceProfile, EachNameHasItsIdiomAndSize) {
    struct Case {
        const char* name;
        InterfaceIdiom idiom;
        QSize size;
    };
    // The name in the last row, "watch", must come out with the same idiom and size as "pad".
    const Case cases[] = {
        {"pad", InterfaceIdiom::Pad, {1024, 768}},
        {"phone4", InterfaceIdiom::Phone, {568, 320}},
        {"phone", InterfaceIdiom::Phone, {480, 320}},
        {"watch", InterfaceIdiom::Pad, {1024, 768}},
    };
    for (const Case& c : cases) {
        const auto profile = platform::deviceProfileNamed(c.name);
        EXPECT_EQ(profile.idiom, c.idiom) << c.name;
        EXPECT_EQ(profile.landscapeSize, c.size) << c.name;
        EXPECT_EQ(profile.mainScreenBounds(), QRectF(0, 0, c.size.width(), c.size.height())) << c.name;
    }
}

TEST(DeviceProfile, OnlyTheFourInchPhoneIs568PointsWide) {
    for (const char* name : {"pad", "phone4", "phone"}) {
        const auto bounds = platform::deviceProfileNamed(name).mainScreenBounds();
        // Either side counts, so bounds of 320x568 would match just as 568x320 does.
        const bool is568 = bounds.width() == 568.0 || bounds.height() == 568.0;
        EXPECT_EQ(is568, std::string(name) == "phone4") << name;
    }
}

TEST(DeviceProfile, SystemVersionReadsAsANumber) {
    auto profile = platform::deviceProfileNamed("pad");
    EXPECT_GE(profile.systemVersionNumber(), 8.0f);
    profile.systemVersion = "7.1";
    // 7.1 has no exact binary form, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(profile.systemVersionNumber(), 7.1f);
    profile.systemVersion = "garbage";
    // Text that does not start with a number reads as zero instead of throwing.
    EXPECT_EQ(profile.systemVersionNumber(), 0.0f);
}

TEST(Device, CurrentProfileOrientationAndProximity) {
    platform::setCurrentDevice(platform::deviceProfileNamed("phone4"));
    EXPECT_EQ(platform::currentDevice().name, "phone4");
    platform::setCurrentDevice(platform::deviceProfileNamed("pad"));
    EXPECT_EQ(static_cast<int>(platform::interfaceOrientation()), 3);

    EXPECT_FALSE(platform::isProximityMonitoringEnabled());
    platform::setProximityMonitoringEnabled(true);
    EXPECT_TRUE(platform::isProximityMonitoringEnabled());
    platform::setProximityMonitoringEnabled(false);
    EXPECT_FALSE(platform::isProximityMonitoringEnabled());
}

TEST(IdleTimer, StateIsKeptWithOrWithoutADesktopBus) {
    EXPECT_FALSE(platform::isIdleTimerDisabled());
    platform::setIdleTimerDisabled(true);
    // The second request must not add up: a single false below is enough to clear it, so this is a
    // state and not a count.
    platform::setIdleTimerDisabled(true);
    EXPECT_TRUE(platform::isIdleTimerDisabled());
    platform::setIdleTimerDisabled(false);
    EXPECT_FALSE(platform::isIdleTimerDisabled());
}

}  // namespace
