#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A modal picker in which files and folders can be chosen together.
namespace FilePicker {

// The chosen items, or nothing when the person cancels.
std::optional<QList<QUrl>> pick(const QString &confirmTitle);

} // namespace FilePicker
