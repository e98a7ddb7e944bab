#include "platform/shell/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform {

void dispatchToMainThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;  // no run loop: nothing would ever run it
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace platform
