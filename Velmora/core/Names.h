#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <optional>

// A name in Russian and English, shown in the language of the user's first preferred language.
struct VLName {
    QString ru;
    QString en;

    VLName() = default;
    // An empty English name takes the Russian one.
    VLName(const QString &ru, const QString &en);

    // Russian when russian() holds, else English; other() is the one not shown.
    QString current() const;
    QString other() const;
    // The name once when both are equal, else "current · other".
    QString both() const;

    // {"ru": …, "en": …}; both keys must be texts. An empty "en" stays empty.
    QJsonObject toJson() const;
    static std::optional<VLName> fromJson(const QJsonObject &object);

    // True when the first preferred language begins with "ru" or the user names none. Fixed on
    // first use and independent of the interface language.
    static bool russian();
    static void setRussian(bool value);
    // The rule behind that first value, read afresh: the first preferred language begins with "ru",
    // or the list is empty. Other texts that keep a Russian flag of their own start from it too.
    static bool prefersRussian();
    static void resetRussianForTesting();

    // The running app's display name.
    static QString app();
    // Russian letters written in Latin ones ("Жук" → "Zhuk", "ЖУК" → "ZhUK"); others unchanged.
    static QString latin(const QString &text);
    // The English name when given and not empty, else the transliteration, else the Russian name.
    static VLName make(const QString &ru, const std::optional<QString> &en = std::nullopt);

    friend bool operator==(const VLName &a, const VLName &b) { return a.ru == b.ru && a.en == b.en; }
};

size_t qHash(const VLName &name, size_t seed = 0);

// One text of a group in Russian and English, as UTF-8.
struct VLTextPair {
    const char *ru;
    const char *en;
};
using VLTextTable = QHash<QString, VLTextPair>;

// Whether one group of texts speaks Russian: fixed on first use from VLName::prefersRussian(),
// changed only by set(). Each group holds its own flag; any thread may read or set it.
class VLRussianFlag
{
public:
    bool get();
    void set(bool value);
    // Forgets the value, so that the next get() computes it afresh.
    void reset();

    // The text of `key` in `table` in the language of get(); an unknown key gives itself.
    QString text(const VLTextTable &table, const QString &key);

private:
    QMutex m_lock;
    std::optional<bool> m_value;
};
