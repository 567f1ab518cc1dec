#pragma once

#include <QString>

// One permission an AI agent waits for: a tool with its argument, inside a project folder.
struct VLPerm {
    QString id;
    QString tool;
    QString arg; // one line, at most 140 characters and a trailing "…"
    QString project; // the folder's last name, lower-cased
    bool macOnly = false;
    // The whole argument as the server sent it, line feeds kept, for a view that shows it all.
    // Not part of the record's identity.
    QString fullArg;

    // The display line: the tool, and ": " and the argument when there is one.
    QString human() const;

    friend bool operator==(const VLPerm &a, const VLPerm &b)
    {
        return a.id == b.id && a.tool == b.tool && a.arg == b.arg && a.project == b.project && a.macOnly == b.macOnly;
    }
};
