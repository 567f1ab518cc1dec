/*
 * Turns the three texts of a received signal into a Notice, dropping unusable parts while keeping
 * the name.
 */
#include "platform/linux/SessionBusNotice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SessionBusNotice {

Notice decode(const QString &name, const QString &objectJson, const QString &userInfoJson)
{
    Notice notice;
    notice.name = name;
    // QJsonDocument's parser may refuse a bare text, so brackets make it an array; the size check
    // rejects input such as "a","b".
    const QJsonDocument box = QJsonDocument::fromJson(QByteArray("[") + objectJson.toUtf8() + "]");
    if (box.isArray() && box.array().size() == 1 && box.array().first().isString())
        notice.object = box.array().first().toString();
    const QJsonDocument info = QJsonDocument::fromJson(userInfoJson.toUtf8());
    if (info.isObject())
        notice.userInfo = info.object().toVariantMap();
    return notice;
}

} // namespace SessionBusNotice
