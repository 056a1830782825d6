/*
 * Works out a folder path, creates what is missing and checks owner and mode before handing the
 * path back with a trailing slash. The base is settled first and the named folder under it goes
 * through the same check, so a bad base raises before its child is touched. The two path-only
 * functions read the environment and leave the disk alone. Folder trouble is raised as
 * std::runtime_error, while the file check returns its reason as text.
 */
#include "db/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace tavro::db {

namespace {

// What makes a folder unfit to hold the station's files; empty when it is fit.
QString unsafeFolderReason(const QByteArray &path)
{
    // lstat reports on a link itself; with stat the link test below could never match, because the
    // target would be described instead.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("é um atalho (link), não uma pasta");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("não é uma pasta");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("pertence a outra conta (uid %1)").arg(st.st_uid);
    // Only the write bits of group and others count: 0755 passes, while 0775 leaves 0020 after the
    // mask and is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("outras contas podem gravar nela");
    return QString();
}

void ensureFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Creating first and accepting EEXIST avoids a gap between a test and the creation; new and
    // existing folders then meet the same check. mkdir makes one level only, so a missing parent
    // raises here.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(QStringLiteral("Não foi possível criar a pasta %1: %2")
                                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    const QString reason = unsafeFolderReason(path);
    if (!reason.isEmpty())
        throw std::runtime_error(
            QStringLiteral("A pasta %1 não é segura para a estação: %2").arg(folder, reason).toStdString());
}

QString dataFolder();

QString baseFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or relative value falls back to the data folder, but an absolute one that fails the
    // check raises instead of falling back.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        ensureFolder(QDir::cleanPath(runtime));
        return QDir::cleanPath(runtime);
    }
    return dataFolder();
}

QString dataFolderPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw std::runtime_error("Sem pasta de dados do usuário para a estação (HOME não definido)");
    return QDir::cleanPath(data) + QStringLiteral("/tavro");
}

QString dataFolder()
{
    const QString base = dataFolderPath();
    // Makes the parent levels that mkdir would not. The result is not read: if a parent is still
    // missing, ensureFolder raises with the system's reason.
    QDir().mkpath(QFileInfo(base).path());
    ensureFolder(base);
    return base;
}

} // namespace

QString privateFolder(const QString &name)
{
    const QString folder = baseFolder() + QLatin1Char('/') + name;
    ensureFolder(folder);
    return folder + QLatin1Char('/');
}

QString privateDataFolder(const QString &name)
{
    const QString folder = dataFolder() + QLatin1Char('/') + name;
    ensureFolder(folder);
    return folder + QLatin1Char('/');
}

QString privateDataFolderPath(const QString &name)
{
    return dataFolderPath() + QLatin1Char('/') + name;
}

QString checkedPrivateFolder(const QString &path)
{
    // Dropping a trailing slash matters: with "dir/" lstat would follow a link named dir and the
    // link test would miss it.
    const QString folder = QDir::cleanPath(path);
    ensureFolder(folder);
    return folder + QLatin1Char('/');
}

QString unsafeFileReason(const QString &path)
{
    struct stat st {};
    // stat follows links here, so owner and mode are those of the file that would actually be
    // read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("pertence a outra conta (uid %1)").arg(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("outras contas podem gravar nele");
    return QString();
}

} // namespace tavro::db
