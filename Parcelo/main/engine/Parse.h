#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turns tool output and file contents into a three-valued answer: yes, no, or unknown (nothing).
namespace Parse {

// Whether the firewall blocks all incoming connections, from the text its tool prints.
std::optional<bool> firewallBlockAll(const QString &text);

// Whether Internet Sharing is on, from the NAT settings the defaults tool prints: "Enabled",
// spaces (Unicode ones too), "=", spaces, "1", anywhere in the text, in exactly that case.
bool sharingEnabled(const QString &text);

// Whether a Focus (Do Not Disturb) assertion is active, from the Focus assertions file.
std::optional<bool> focusActive(const QByteArray &bytes);

} // namespace Parse
