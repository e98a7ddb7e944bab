/*
 * Checks the path from a device's idiom and screen bounds to its class, and from the class to the
 * interface files, images, preview scales and global flags that go with it. The last test also
 * goes back from the flags to the class. Because applyDeviceClass writes globals, that test clears
 * the flags when it ends.
 */
#include "app/screens/device_table.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/device_class.h"

namespace {

using platform::InterfaceIdiom;

// A phone counts as 4-inch when its bounds are 568 by 320 either way round. The match is exact:
// 568.5 falls to OtherPhone, as do empty bounds. For a pad the idiom alone decides, even with 568
// x 320.
TEST(DeviceTable, ClassFromIdiomAndBounds) {
    struct Case {
        InterfaceIdiom idiom;
        QRectF bounds;
        DeviceClass device;
    };
    const Case cases[] = {
        {InterfaceIdiom::Phone, {0, 0, 320, 568}, DeviceClass::FourInchPhone},
        {InterfaceIdiom::Phone, {0, 0, 568, 320}, DeviceClass::FourInchPhone},
        {InterfaceIdiom::Phone, {0, 0, 320, 480}, DeviceClass::OtherPhone},
        {InterfaceIdiom::Phone, {0, 0, 480, 320}, DeviceClass::OtherPhone},
        {InterfaceIdiom::Phone, {0, 0, 568.5, 320}, DeviceClass::OtherPhone},
        {InterfaceIdiom::Phone, {}, DeviceClass::OtherPhone},
        {InterfaceIdiom::Pad, {0, 0, 1024, 768}, DeviceClass::Pad},
        {InterfaceIdiom::Pad, {0, 0, 568, 320}, DeviceClass::Pad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceClassFor(c.idiom, c.bounds), c.device) << c.bounds.width() << "x" << c.bounds.height();
    }
}

// The table holds C strings, so EXPECT_STREQ compares their characters. EXPECT_EQ would compare
// pointers.
TEST(DeviceTable, FilesAndImagesByDevice) {
    struct Case {
        DeviceClass device;
        const char *main, *options, *background, *dot, *thumb, *minimum, *maximum;
    };
    const Case cases[] = {
        {DeviceClass::Pad, "", "options-iPad", "bkg-iPad.png", "red_dot_iPad.png", "thumb_iPad.png", "bar_iPad.png",
         "bar_empty_iPad.png"},
        {DeviceClass::FourInchPhone, "VarnikViewController-iPhone5", "options-iPhone5", "bkg5.png", "red_dot.png",
         "thumb.png", "bar.png", "bar_empty.png"},
        {DeviceClass::OtherPhone, "", "options", "bkg.png", "red_dot.png", "thumb.png", "bar.png", "bar_empty.png"},
    };
    for (const Case& c : cases) {
        const DeviceLook& look = deviceLook(c.device);
        EXPECT_STREQ(look.mainInterfaceFile, c.main);
        EXPECT_STREQ(look.optionsInterfaceFile, c.options);
        EXPECT_STREQ(look.backgroundImage, c.background);
        EXPECT_STREQ(look.litRecordDot, c.dot);
        EXPECT_STREQ(look.sliderThumb, c.thumb);
        EXPECT_STREQ(look.minimumTrackImage, c.minimum);
        EXPECT_STREQ(look.maximumTrackImage, c.maximum);
    }
    EXPECT_STREQ(unlitRecordDot, "red_dot_empty.png");
}

// The full HD scale is 1.5 times the HD one on each device. The SD scale is half the HD one on the
// pad and the other phones, but not on the 4-inch phone, where half of 2.4902723 would be about
// 1.245 and the table has 1.5023475.
TEST(DeviceTable, ScalesAndTheFlagsTheStartUpSets) {
    struct Case {
        DeviceClass device;
        float fullHD, hd, sd;
        std::uint8_t pad;
    };
    const Case cases[] = {
        {DeviceClass::Pad, 2.0892274f, 1.3928183f, 0.69640917f, 1},
        {DeviceClass::FourInchPhone, 3.7354085f, 2.4902723f, 1.5023475f, 0},
        {DeviceClass::OtherPhone, 4.5070424f, 3.0046949f, 1.5023475f, 0},
    };
    for (const Case& c : cases) {
        applyDeviceClass(c.device);
        EXPECT_EQ(isIPad, c.pad);
        EXPECT_FLOAT_EQ(previewScaleFullHD, c.fullHD);
        EXPECT_FLOAT_EQ(previewScaleHD, c.hd);
        EXPECT_FLOAT_EQ(previewScaleSD, c.sd);
        // Set by the test itself, so that deviceClassFromFlags finds both flags matching this case
        // and nothing left from the one before.
        isIPhone5 = c.device == DeviceClass::FourInchPhone;
        EXPECT_EQ(deviceClassFromFlags(), c.device);
    }
    // The flags are global and would otherwise carry over into later tests in the same process.
    isIPad = 0;
    isIPhone5 = 0;
}

}  // namespace
