#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// The typed user-defaults store: one property list per domain at
// HOME/Library/Preferences/<domain>.plist (a domain given as an absolute path names its own file
// under HOME). Values keep their property-list types apart: bool, integer (qint64), real (double),
// string, data, date, array and dictionary. Other processes, the `defaults` stand-in among them,
// may change a file at any time: a read notices and reloads it. A file that cannot be read as a
// property list reads as empty and is left as it is until the next write replaces it.
//
// Every store of one domain in a process shares one state, so a write is seen by all of them at
// once. Writes reach the file shortly after, off the calling thread and coalesced per domain;
// each write re-reads the file and changes only the keys written, under an exclusive lock beside
// the file, so that writers in other processes lose nothing. Pending writes are written when the
// application quits, when the process exits, and by `synchronize`.
struct UserDefaultsDomain;

class UserDefaults final
{
public:
    explicit UserDefaults(QString domain);

    // The app's own domain (its bundle identifier, set once at start-up) and named suites.
    static UserDefaults &standard();
    static UserDefaults &suite(const QString &name);
    static void setStandardDomain(const QString &domain);
    static QString standardDomain();
    static QString fileFor(const QString &domain);
    // A property list outside the defaults folders (an app bundle's Info.plist) read whole, binary
    // or XML: its top-level dictionary, or nothing when the file is missing, unreadable or no
    // dictionary. Nothing is cached.
    static std::optional<QVariantMap> readFile(const QString &path);

    QString domain() const { return m_domain; }
    QString path() const { return m_path; }

    // The stored value with its own type; an invalid QVariant when the key is absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const;
    QVariantMap dictionary() const;
    bool exists() const; // the domain has a readable file or values written in this process
    bool unreadable() const; // the domain has a file that cannot be read as a property list

    // An invalid value removes the key. A non-finite real or a type a property list cannot hold
    // is refused: false, and the stored value stays as it was.
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    bool removeDomain(); // at once, with any pending writes of the domain

    // Writes the domain's pending changes now, on the calling thread (which waits for the disk):
    // the result of that write, true when nothing was pending. Call it before another process
    // reads the domain, and in tools that must report a failed write.
    bool synchronize();
    static bool synchronizeAll();

    // "value as? T": absent or of another type gives nothing.
    std::optional<QString> string(const QString &key) const;
    std::optional<double> number(const QString &key) const; // integer or finite real; never bool
    std::optional<qint64> integer(const QString &key) const; // integer, or a real with an integral value
    std::optional<bool> boolean(const QString &key) const; // bool only
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> dict(const QString &key) const;

    // The platform's lenient readers (bool(forKey:), double(forKey:), integer(forKey:)):
    // numbers, bools and numeric strings convert; anything else gives 0 / false.
    bool boolValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;

    // Writes what is pending, then forgets every cached store (tests that change HOME between
    // cases, or that stand for a new process).
    static void resetForTesting();

private:
    QString m_domain;
    QString m_path;
    std::shared_ptr<UserDefaultsDomain> m_state;
};
