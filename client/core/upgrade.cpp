/*
 * Verifies a downloaded program against a publisher key and swaps it in for the installed one.
 * CheckUpgradeSignature works on bytes in memory and throws on a bad signature, while
 * InstallProgram writes to disk and looks only at the version. InstallProgram does not call the
 * signature check, so the caller has to run it first. Failures inside InstallProgram leave through
 * Fail, which gives them one common wording.
 */
#include "client/core/upgrade.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "client/core/utils.h"
#include "protocol/signature.h"
#include "publisher_key.h"

namespace orvane::client {
namespace {

[[noreturn]] void Fail(const QString& reason) {
    throw std::runtime_error(UpgradeFailedText(reason).toStdString());
}

// The data reach the disk before the rename makes them the program.
bool Sync(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

QString UpgradeFailedText(const QString& reason) {
    return QString::fromUtf8("升级失败：") + reason + QString::fromUtf8("，继续使用当前版本");
}

protocol::Bytes BuiltInPublisherKey() {
    return protocol::HexDecode(kBuiltInPublisherKey, protocol::kPublicKeySize);
}

void CheckUpgradeSignature(const protocol::Bytes& program, const protocol::Bytes& signature_file,
                           const protocol::Bytes& public_key) {
    protocol::Bytes signature;
    // A signature file that does not decode ends as an empty signature, so it gets the same
    // refusal as a wrong one.
    try {
        signature = protocol::HexDecode(signature_file, protocol::kSignatureSize);
    } catch (const std::exception&) {
        signature.clear();
    }
    if (signature.empty() || !protocol::VerifyFile(public_key, program, signature))
        throw std::runtime_error(
            "升级已拒绝：新版本的签名无效（不是本院发布者签署的程序），继续使用当前版本");
}

void InstallProgram(const QString& installed, const protocol::Bytes& program,
                    const QString& expected_version) {
    const QFileInfo target(installed);
    // The file sits beside the target because rename can replace in one step only within one file
    // system.
    const QString part = target.absoluteFilePath() + QStringLiteral(".upgrade");
    // A file left by an earlier attempt (or planted there) is removed, never followed.
    QFile::remove(part);
    QFile out(part);
    // NewOnly makes the open fail if the name exists again after the removal.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        out.write(program.data(), static_cast<qint64>(program.size())) !=
            static_cast<qint64>(program.size()) ||
        !out.flush()) {
        const QString why = out.errorString();
        out.close();
        QFile::remove(part);
        Fail(QString::fromUtf8("无法写入 ") + part + QString::fromUtf8("：") + why);
    }
    out.close();
    // Keeps the installed program's permissions and adds the owner's, so the result can run even
    // where nothing was installed before.
    const QFileDevice::Permissions mode =
        (target.exists() ? target.permissions() : QFileDevice::Permissions()) |
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const QString version = GetFileVersion(part);
    QString reason;
    // The first step that fails sets the reason and skips the rest, so the rename runs only after
    // version, permissions and sync have succeeded.
    if (version.compare(expected_version, Qt::CaseInsensitive) != 0)
        reason = QString::fromUtf8("下载的程序版本 ") + version + QString::fromUtf8(" 与服务器版本 ") +
                 expected_version + QString::fromUtf8(" 不符");
    else if (!QFile::setPermissions(part, mode) || !Sync(part))
        reason = QString::fromUtf8("无法写入 ") + part;
    else if (std::rename(QFile::encodeName(part).constData(),
                         QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        reason = QString::fromUtf8("无法替换 ") + target.absoluteFilePath();
    if (!reason.isEmpty()) {
        QFile::remove(part);
        Fail(reason);
    }
    // Syncing the folder makes the rename itself survive a power loss. The new program is already
    // in place, so the result changes nothing.
    Sync(target.absolutePath());
}

}  // namespace orvane::client
