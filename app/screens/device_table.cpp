/*
 * Sorts devices into three classes and gives each class a constant row of interface files, images
 * and preview scales. deviceClassFor decides from the idiom and screen bounds,
 * deviceClassFromFlags from the stored flags. applyDeviceClass copies a row's scales into
 * process-wide variables, but of the flags it sets only isIPad, so a 4-inch phone reads back as
 * OtherPhone until isIPhone5 is set too.
 */
#include "app/screens/device_table.h"

#include "settings/device_class.h"

namespace {

// The picture is 919 points wide on the pad; on the 4-inch phone 514 for the
// 16:9 sizes and 426 for 640x480; 426 on other phones.
constexpr DeviceLook pad{"",
                         "options-iPad",
                         "bkg-iPad.png",
                         "red_dot_iPad.png",
                         "thumb_iPad.png",
                         "bar_iPad.png",
                         "bar_empty_iPad.png",
                         1920.0f / 919.0f,
                         1280.0f / 919.0f,
                         640.0f / 919.0f};
// Two picture widths give two divisors: 1920 / 514 is about 3.74 frame pixels per point, 640 / 426
// about 1.50.
constexpr DeviceLook fourInchPhone{"VarnikViewController-iPhone5",
                                   "options-iPhone5",
                                   "bkg5.png",
                                   "red_dot.png",
                                   "thumb.png",
                                   "bar.png",
                                   "bar_empty.png",
                                   1920.0f / 514.0f,
                                   1280.0f / 514.0f,
                                   640.0f / 426.0f};
constexpr DeviceLook otherPhone{"",
                                "options",
                                "bkg.png",
                                "red_dot.png",
                                "thumb.png",
                                "bar.png",
                                "bar_empty.png",
                                1920.0f / 426.0f,
                                1280.0f / 426.0f,
                                640.0f / 426.0f};

}  // namespace

DeviceClass deviceClassFor(platform::InterfaceIdiom idiom, const QRectF& bounds) {
    if (idiom == platform::InterfaceIdiom::Pad) return DeviceClass::Pad;
    // Testing both sides makes the answer independent of orientation: 320x568 and 568x320 both
    // match. Empty bounds fall through to OtherPhone.
    if (bounds.height() == 568.0 || bounds.width() == 568.0) return DeviceClass::FourInchPhone;
    return DeviceClass::OtherPhone;
}

DeviceClass deviceClassFromFlags() {
    // The pad flag is tested first, so isIPhone5 has no effect on a pad.
    if (isIPad) return DeviceClass::Pad;
    return isIPhone5 ? DeviceClass::FourInchPhone : DeviceClass::OtherPhone;
}

const DeviceLook& deviceLook(DeviceClass device) {
    switch (device) {
        case DeviceClass::Pad: return pad;
        case DeviceClass::FourInchPhone: return fourInchPhone;
        // Leaves the switch for the return below, which also covers a value outside the
        // enumerators.
        case DeviceClass::OtherPhone: break;
    }
    return otherPhone;
}

void applyDeviceClass(DeviceClass device) {
    const DeviceLook& look = deviceLook(device);
    isIPad = device == DeviceClass::Pad ? 1 : 0;
    previewScaleFullHD = look.previewScaleFullHD;
    previewScaleHD = look.previewScaleHD;
    previewScaleSD = look.previewScaleSD;
}
