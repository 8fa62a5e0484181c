#pragma once
// The self-upgrade's checks and its replacement of the installed program.

#include <QString>
#include <stdexcept>

#include "protocol/bytes.h"

namespace orvane::client {

// The upgrade file on the server and its signature beside it (orvane-sign). The server keeps
// the Linux client as "<server folder>/ClientUpgrade/Client" and accepts "\" as a separator.
inline const QString kUpgradeServerPath = QStringLiteral("ClientUpgrade\\Client");
inline const QString kUpgradeSignatureServerPath = QStringLiteral("ClientUpgrade\\Client.sig");

// The publisher key built into this program: only what it signs is ever installed. It is not
// a setting of Client.ini, so nothing a workstation user or the server can edit widens it.
protocol::Bytes BuiltInPublisherKey();

// Raises with the refusal message unless signature_file (the text orvane-sign writes) is a
// valid signature of program under public_key.
void CheckUpgradeSignature(const protocol::Bytes& program, const protocol::Bytes& signature_file,
                           const protocol::Bytes& public_key);

// Puts program in place of the installed one: written beside it, checked to carry
// expected_version, then renamed over it in one step, so the folder always holds a whole
// program. Raises with the reason; the installed program is then left as it was.
void InstallProgram(const QString& installed, const protocol::Bytes& program,
                    const QString& expected_version);

// "升级失败：" + reason + "，继续使用当前版本".
QString UpgradeFailedText(const QString& reason);

}  // namespace orvane::client
