#include <mutex>
#include <utility>

#include "engine/vignette.h"
#include "platform/base/bundle.h"
#include "platform/base/png_image.h"

namespace {

// The installed mask: the lock guards only the taking and replacing of the
// reference, never the mask itself, which no one changes.
struct InstalledMask {
    std::mutex lock;
    std::shared_ptr<const VignetteMask> mask;
};

InstalledMask& installed() {
    static InstalledMask slot;
    return slot;
}

}  // namespace

const char* vignetteMaskResource(bool isFullHD, bool isHD) {
    return isFullHD ? "vignette_fullhd" : isHD ? "vignette_hd" : "vignette";
}

std::shared_ptr<const VignetteMask> readVignetteMask(const char* resource) {
    const auto image = platform::PngImage::fromFile(platform::pathForResource(resource, "png"));
    if (!image) return nullptr;
    const platform::Bitmap& bitmap = image->bitmap();
    auto mask = std::make_shared<VignetteMask>();
    mask->width = bitmap.width;
    mask->height = bitmap.height;
    mask->bytesPerPixel = bitmap.bitsPerPixel > 0 ? static_cast<std::size_t>(bitmap.bitsPerPixel / 8) : 0;
    mask->bytes = bitmap.pixels;
    return mask;
}

std::shared_ptr<const VignetteMask> vignetteMask() {
    InstalledMask& slot = installed();
    const std::lock_guard hold(slot.lock);
    return slot.mask;
}

void installVignetteMask(std::shared_ptr<const VignetteMask> mask) {
    InstalledMask& slot = installed();
    {
        const std::lock_guard hold(slot.lock);
        std::swap(slot.mask, mask);
    }
    // The reference to the old mask is dropped here, outside the lock; the
    // mask itself goes with the last reader's.
}
