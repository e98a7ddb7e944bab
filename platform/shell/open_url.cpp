/*
 * Lets http and https addresses through to the desktop's browser and turns away the rest before
 * the desktop sees them.
 */
#include "platform/shell/open_url.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/base/log.h"

namespace platform {

bool isWebAddress(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // Text without a scheme counts as relative; strict parsing makes malformed text invalid
    // instead of repairing it.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openWebAddress(const std::string& address) {
    if (!isWebAddress(address)) {
        logFormat("Refusing to open \"%s\": not a web address", address.c_str());
        return false;
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

}  // namespace platform
