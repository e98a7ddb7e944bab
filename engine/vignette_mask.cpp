#include <cstring>

#include "settings/capture_settings.h"
#include "engine/engine.h"
#include "engine/vignette.h"
#include "platform/base/bundle.h"

VignetteMask& vignetteMask() {
    static VignetteMask mask;
    return mask;
}

void loadVignetteMask() {
    VignetteMask& mask = vignetteMask();
    mask.maskBytes = nullptr;
    mask.maskData.reset();
    mask.maskDataSize = 0;
    mask.maskBitmap = nullptr;
    mask.maskImage.reset();

    // 1920x1080 sets isHD as well, so the larger size is tested first.
    const char* name = captureSettings.isFullHD ? "vignette_fullhd" : captureSettings.isHD ? "vignette_hd" : "vignette";
    auto image = platform::PngImage::fromFile(platform::pathForResource(name, "png"));
    if (!image) return;

    const platform::Bitmap& bitmap = image->bitmap();
    auto data = std::make_unique<std::uint8_t[]>(bitmap.pixels.size());
    if (!bitmap.pixels.empty()) std::memcpy(data.get(), bitmap.pixels.data(), bitmap.pixels.size());
    mask.maskImage = std::move(image);
    mask.maskBitmap = &mask.maskImage->bitmap();
    mask.maskDataSize = bitmap.pixels.size();
    mask.maskData = std::move(data);
    mask.maskBytes = mask.maskData.get();
}
