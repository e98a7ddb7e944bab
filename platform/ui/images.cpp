/*
 * Loads bundle images by file name and fills a widget's background with a repeated image.
 */
#include "platform/ui/images.h"

#include <QBrush>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include "platform/base/bundle.h"
#include "platform/base/log.h"

namespace platform {

QImage imageNamed(const std::string& fileName) {
    // Split at the last dot: "a.b.png" gives "a.b" and "png". A name without a dot is looked up as
    // a png.
    const auto dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string type = dot == std::string::npos ? "png" : fileName.substr(dot + 1);
    const std::string path = pathForResource(name, type);
    QImage image;
    if (path.empty() || !image.load(QString::fromStdString(path))) {
        logFormat("Image not found: %s", fileName.c_str());
        return {};
    }
    return image;
}

void setBackgroundPattern(QWidget* view, const QImage& image) {
    if (view == nullptr) return;
    QPalette palette = view->palette();
    // A null image gives plain black.
    palette.setBrush(QPalette::Window, image.isNull() ? QBrush(Qt::black) : QBrush(QPixmap::fromImage(image)));
    view->setPalette(palette);
    // Without this a child widget would not paint its palette's Window brush.
    view->setAutoFillBackground(true);
}

}  // namespace platform
