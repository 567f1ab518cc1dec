#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One module of the suite as the constant catalogue records it: names and icon, where its
// project, app and process are, how it is started and kept, and how the one-icon mode and the
// updater treat it.
struct VLModule {
    // How the module is started and kept.
    enum class Start { core, service, login, demand, part, timer };

    QString id;
    QString ru;
    QString en;
    QString about;
    QString symbol;
    QString project;
    QString app;
    QString exe;
    QString bundle;
    Start start = Start::core;
    QStringList agents;
    std::optional<int> port;
    std::optional<QString> parent;
    QStringList roles;
    bool fold = true;
    bool live = true;

    static QString rawValue(Start start);
    static std::optional<Start> startFromRaw(const QString &raw);

    // port and parent are written only when present.
    QJsonObject toJson() const;
    // Every key but port and parent is required and must have its type; those two may be
    // missing or null.
    static std::optional<VLModule> fromJson(const QJsonValue &value);

    // The 17 rows of the suite, in catalogue order.
    static const QList<VLModule> &all();
    static std::optional<VLModule> find(const QString &id);
    static std::optional<VLModule> findBundle(const QString &bundle); // rows with an empty bundle never match

    friend bool operator==(const VLModule &, const VLModule &) = default;
};
