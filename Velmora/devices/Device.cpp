/*
 * Gives a device's kind its icon, its display name and its raw text form, and compares devices by
 * value.
 */
#include "Velmora/devices/Device.h"

namespace {

// Texts count as equal when their composed forms agree: "é" as one character equals "e" followed
// by a combining accent. The plain comparison first avoids normalizing identical texts.
bool same(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

QString VLDevice::icon() const
{
    switch (kind) {
    case Kind::mac:
        return QStringLiteral("💻");
    case Kind::iphone:
        return QStringLiteral("🍎");
    case Kind::android:
        return QStringLiteral("🤖");
    }
    // Reached only when kind holds none of the three listed values.
    return {};
}

QString VLDevice::typeName() const
{
    switch (kind) {
    case Kind::mac:
        return QStringLiteral("Мак");
    case Kind::iphone:
        return QStringLiteral("iPhone");
    case Kind::android:
        return QStringLiteral("Android");
    }
    return {};
}

// The inverse of raw(), so the texts in both must stay in step. The match is case-sensitive: "Mac"
// gives nothing.
std::optional<VLDevice::Kind> VLDevice::kindFromRaw(const QString &raw)
{
    if (raw == QLatin1String("mac"))
        return Kind::mac;
    if (raw == QLatin1String("iphone"))
        return Kind::iphone;
    if (raw == QLatin1String("android"))
        return Kind::android;
    return std::nullopt;
}

QString VLDevice::raw(Kind kind)
{
    switch (kind) {
    case Kind::mac:
        return QStringLiteral("mac");
    case Kind::iphone:
        return QStringLiteral("iphone");
    case Kind::android:
        return QStringLiteral("android");
    }
    return {};
}

bool operator==(const VLDevice &a, const VLDevice &b)
{
    return a.kind == b.kind && a.online == b.online && same(a.id, b.id) && same(a.name, b.name)
        && same(a.detail, b.detail);
}
