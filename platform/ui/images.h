#pragma once
#include <QImage>
#include <string>

class QWidget;

namespace platform {

// An image from the bundle by its file name ("bkg-iPad.png"); a null image,
// and a log line, when the bundle has no such image.
QImage imageNamed(const std::string& fileName);

// Fills the view's background with `image` repeated from its top left corner.
void setBackgroundPattern(QWidget* view, const QImage& image);

}  // namespace platform
