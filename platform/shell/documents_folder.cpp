/*
 * Resolves the documents folder afresh on each call, from the override or else the user's
 * application data location, and creates it when missing.
 */
#include "platform/shell/documents_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>

#include "platform/base/log.h"

namespace platform {
namespace {
std::mutex folderMutex;
std::string overrideFolder;
}  // namespace

std::string documentsFolder() {
    QString folder;
    {
        // The lock covers only reading the override; the file system work below runs without it.
        std::lock_guard lock(folderMutex);
        folder = QString::fromStdString(overrideFolder);
    }
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Documents");
    }
    folder = QDir::cleanPath(folder);
    if (!QDir(folder).exists()) {
        if (QDir().mkpath(folder)) {
            // Only a folder made here is restricted to its owner; an existing one keeps its
            // permissions.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            logFormat("Cannot create the documents folder %s", folder.toLocal8Bit().constData());
        }
    }
    return folder.toStdString();
}

void setDocumentsFolder(const std::string& folder) {
    std::lock_guard lock(folderMutex);
    overrideFolder = folder;
}

}  // namespace platform
