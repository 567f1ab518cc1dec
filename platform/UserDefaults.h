#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The typed user-defaults store: one property list per domain at
// HOME/Library/Preferences/<domain>.plist (a domain given as an absolute path names its own file
// under HOME). Values keep their property-list types apart: bool, integer (qint64), real (double),
// string, data, date, array and dictionary. Other processes, the `defaults` stand-in among them,
// may change a file at any time: a read notices and reloads it.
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

    QString domain() const { return m_domain; }
    QString path() const { return m_path; }

    // The stored value with its own type; an invalid QVariant when the key is absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const;
    QVariantMap dictionary() const;
    bool exists() const; // the domain has a readable file

    // Writes go straight to disk. An invalid value removes the key. Non-finite reals are refused
    // (they are removed instead), so that no NaN ever reaches the code that reads them.
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    bool removeDomain();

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

    // Forget every cached store (tests that change HOME between cases).
    static void resetForTesting();

    // Property-list coding shared with the `defaults` stand-in.
    static std::optional<QVariantMap> readFile(const QString &path);
    static bool writeFile(const QString &path, const QVariantMap &values);

private:
    void refresh() const;
    bool store(QVariantMap values);

    QString m_domain;
    QString m_path;
    mutable QMutex m_lock;
    mutable QVariantMap m_values;
    mutable qint64 m_stamp = -1; // modification time in ns and size of the file last read
    mutable qint64 m_size = -1;
};
