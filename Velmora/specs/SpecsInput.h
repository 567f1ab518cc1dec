#pragma once

#include "Velmora/specs/Spec.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the card builder is given: the lab server's tasks and chief programs, the chief's
// decisions, stopped projects and owner's messages, and what each project folder holds. Plain
// values, filled field by field by the lab data reader and the spec file scanner.

// One task of the lab server's queue.
struct VLSpecTask {
    QString id;
    QString title;
    QString text;
    QString dir;
    QString project;
    QString status;
    QString note;
    QString question;
    QString answer;
    QString account;
    std::optional<QDateTime> created;
    std::optional<QDateTime> updated;
    std::optional<QDateTime> finished;
    // Working time in milliseconds, as the server sends it; 0 is a time, absent is none.
    std::optional<double> ms;

    friend bool operator==(const VLSpecTask &, const VLSpecTask &) = default;
};

// One program of the lab server's chief: a job of several steps on one project.
struct VLSpecProgram {
    QString code;
    QString name;
    QString dir;
    QString light;
    QString stepNow;
    QString nowStatus;
    QStringList steps;
    qint64 percent = 0;
    qint64 total = 0;
    qint64 done = 0;
    bool stopped = false;

    friend bool operator==(const VLSpecProgram &, const VLSpecProgram &) = default;
};

// What one project folder holds.
struct VLSpecFiles {
    struct Tz {
        QString name;
        QString text;
        friend bool operator==(const Tz &, const Tz &) = default;
    };

    QList<Tz> tz;
    QString card;
    QString readme;
    QString readmePath;
    QString otzyv;
    QString decisions;
    QList<VLSpecCommit> commits;
    std::optional<QDateTime> firstCommit;
    std::optional<QDateTime> touched;
    std::optional<QDateTime> tzTouched;

    // The folder's content decides: where the readme was found and when files were touched
    // do not make two records differ.
    friend bool operator==(const VLSpecFiles &a, const VLSpecFiles &b);
};

struct VLSpecsInput {
    QList<VLSpecTask> tasks;
    QList<VLSpecProgram> programs;
    QList<VLSpecNote> decisions;
    // Parallel to decisions: the key each one was recorded under, empty when it had none.
    QStringList decisionKeys;
    QList<VLSpecNote> ownerLog;
    // Project key to the reason the project was stopped.
    QMap<QString, QString> stopped;
    // Folder path to what the folder holds.
    QMap<QString, VLSpecFiles> files;
    // The account's home folder (not HOME) followed by "/Projects".
    QString root = defaultRoot();
    QStringList registry;
    QMap<QString, QString> registryNames;

    static QString defaultRoot();
};
