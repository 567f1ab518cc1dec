// Stand-in for the system's `defaults` tool over the suite's property-list store.
// read DOMAIN [KEY] | write DOMAIN KEY [-string|-int|-integer|-float|-bool|-boolean|-array|-dict] VALUE… |
// delete DOMAIN [KEY]. Output and messages follow the real tool, errors on standard error with status 1.
// A write can be refused on purpose (see StandInFaults.h).
#include "platform/UserDefaults.h"
#include "platform/linux/tools/StandInFaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {

// Handles one command per process: main takes a verb and a domain, opens the domain's UserDefaults
// store and then prints, changes or deletes what is there. On a write, parseValue turns the
// argument text into a QVariant, which goes to the store and is synchronized. On a read, describe
// and scalar turn a QVariant back into text, with quoted escaping the strings and keys inside
// containers. fail and usage end the process with status 1, so the code after a failed check can
// rely on that check having passed.
void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// The real tool's messages arrive through the system log format: a time, the tool and its pid.
[[noreturn]] void fail(const QString &message)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The one pid fills both places, as in "defaults[412:412]". The message is appended after the
    // arg calls, so a "%1" inside a domain or key stays as it is.
    const QString line = stamp + QStringLiteral(" defaults[%1:%2] \n").arg(getpid()).arg(getpid()) + message + QLatin1Char('\n');
    std::fputs(line.toUtf8().constData(), stderr);
    std::exit(1);
}

[[noreturn]] void usage()
{
    std::fputs("Command line interface to a user's defaults.\n"
               "Syntax:\n\n'defaults' [-currentHost | -host <hostname>] followed by one of the following:\n\n"
               "  read                                 shows all defaults\n"
               "  read <domain>                        shows defaults for given domain\n"
               "  read <domain> <key>                  shows defaults for given domain, key\n\n"
               "  write <domain> <domain_rep>          writes domain (overwrites existing)\n"
               "  write <domain> <key> <value>         writes key for domain\n\n"
               "  delete <domain>                      deletes domain\n"
               "  delete <domain> <key>                deletes key in domain\n",
               stderr);
    std::exit(1);
}

QString quoted(const QString &s)
{
    // The pattern needs at least one character, so an empty string is printed as "" in quotes
    // rather than as nothing.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_$./:-]+$"));
    if (plain.match(s).hasMatch())
        return s;
    QString escaped = s;
    // Backslashes are doubled first; done later, this would also double those added for quotes and
    // newlines. The text a"b comes out as "a\"b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Text for a single value, without quotes around a string. Types not listed fall back to
// QVariant's own string conversion.
QString scalar(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // The shortest text that reads back as the same number, as the real tool prints it.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray: {
        // Two bytes 01 and ff give {length = 2, bytes = 0x01ff}.
        const QByteArray b = v.toByteArray();
        return QStringLiteral("{length = %1, bytes = 0x%2}").arg(b.size()).arg(QString::fromLatin1(b.toHex()));
    }
    // The "+0000" is fixed text, so the time has to be converted to UTC before it is formatted.
    case QMetaType::QDateTime:
        return v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    default:
        return v.toString();
    }
}

// Old-style property-list text, as the real tool prints containers.
QString describe(const QVariant &v, int depth)
{
    // Entries are indented one level deeper than the closing bracket: 4 and 0 spaces at depth 0, 8
    // and 4 at depth 1. The opening bracket gets no padding because it continues the line the
    // caller began.
    const QString pad(4 * (depth + 1), QLatin1Char(' '));
    const QString close(4 * depth, QLatin1Char(' '));
    if (v.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        QString text = QStringLiteral("{\n");
        // QVariantMap iterates in key order, so the output does not depend on the order of
        // insertion.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += pad + quoted(it.key()) + QStringLiteral(" = ") + describe(it.value(), depth + 1) + QStringLiteral(";\n");
        return text + close + QLatin1Char('}');
    }
    if (v.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        QString text = QStringLiteral("(\n");
        // Commas stand between elements only, whereas every dictionary entry ends in a semicolon.
        for (qsizetype i = 0; i < list.size(); ++i)
            text += pad + describe(list.at(i), depth + 1) + (i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        return text + close + QLatin1Char(')');
    }
    if (v.metaType().id() == QMetaType::QString)
        return quoted(v.toString());
    return scalar(v);
}

// Scalar types use the first value alone; -array and -dict take the whole list. Bad text or an
// unknown type ends in usage, so a caller never gets an invalid value back.
QVariant parseValue(const QString &type, const QStringList &values)
{
    const QString value = values.value(0);
    if (type == QLatin1String("-string"))
        return value;
    if (type == QLatin1String("-int") || type == QLatin1String("-integer")) {
        bool ok = false;
        // The whole text must be a number that fits 64 bits: "12x" is rejected rather than cut to
        // 12.
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
            usage();
        return n;
    }
    if (type == QLatin1String("-float")) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            usage();
        return d;
    }
    if (type == QLatin1String("-bool") || type == QLatin1String("-boolean")) {
        const QString lower = value.toLower();
        if (lower == QLatin1String("yes") || lower == QLatin1String("true") || lower == QLatin1String("1"))
            return true;
        if (lower == QLatin1String("no") || lower == QLatin1String("false") || lower == QLatin1String("0"))
            return false;
        usage();
    }
    // The elements stay strings, so "-array 1 2" holds two strings, not integers.
    if (type == QLatin1String("-array"))
        return QVariant(QVariantList(values.cbegin(), values.cend()));
    if (type == QLatin1String("-dict")) {
        // Values are read as key and value pairs, so an odd count leaves a key without a value. A
        // repeated key keeps its last value: "-dict a 1 a 2" gives a = 2.
        if (values.size() % 2 != 0)
            usage();
        QVariantMap map;
        for (qsizetype i = 0; i + 1 < values.size(); i += 2)
            map.insert(values.at(i), values.at(i + 1));
        return map;
    }
    usage();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The flag is dropped, so the command acts on the same store with or without it.
    if (args.value(0) == QLatin1String("-currentHost"))
        args.removeFirst();
    const QString verb = args.value(0);
    const QString domain = args.value(1);
    // value() gives an empty string past the end, so a missing domain and an empty one both stop
    // here, before a store is opened.
    if (domain.isEmpty())
        usage();
    UserDefaults store(domain);

    // A file that is no property list is an error, never an empty domain: reading it must not
    // look like success, and a write must not silently replace it.
    if (store.unreadable())
        fail(QStringLiteral("Could not read domain %1; the property list is damaged").arg(domain));

    if (verb == QLatin1String("read")) {
        if (!store.exists())
            fail(QStringLiteral("Domain %1 does not exist").arg(domain));
        if (args.size() < 3) {
            out(describe(store.dictionary(), 0) + QLatin1Char('\n'));
            return 0;
        }
        const QVariant value = store.object(args.at(2));
        if (!value.isValid())
            fail(QStringLiteral("The domain/default pair of (%1, %2) does not exist").arg(domain, args.at(2)));
        // A string asked for by key is printed raw, while the same string inside a container goes
        // through quoted.
        const bool container = value.metaType().id() == QMetaType::QVariantMap || value.metaType().id() == QMetaType::QVariantList;
        out((container ? describe(value, 0) : scalar(value)) + QLatin1Char('\n'));
        return 0;
    }
    if (verb == QLatin1String("write")) {
        if (args.size() < 4)
            usage();
        const QString key = args.at(2);
        // A leading "-" marks a type, so a negative number needs one before it: "-int -5" is
        // stored as an integer, a bare "-5" ends in usage.
        const bool typed = args.at(3).startsWith(QLatin1Char('-'));
        // -array and -dict may come without values and then store an empty container.
        if (typed && args.size() < 5 && args.at(3) != QLatin1String("-array") && args.at(3) != QLatin1String("-dict"))
            usage();
        // Parsing comes before the write, so a malformed value ends in usage with the stored data
        // untouched.
        const QVariant value = typed ? parseValue(args.at(3), args.mid(4)) : QVariant(args.at(3));
        // A write the stand-in was told to refuse fails as an unwritable preference does.
        if (StandInFaults::refusesWrite(domain, key) || !store.set(key, value) || !store.synchronize())
            fail(QStringLiteral("Could not write domain %1; exiting").arg(domain));
        return 0;
    }
    if (verb == QLatin1String("delete")) {
        if (!store.exists())
            fail(QStringLiteral("Domain (%1) not found.\nDefaults have not been changed.").arg(domain));
        if (args.size() < 3) {
            if (!store.removeDomain())
                fail(QStringLiteral("Could not delete domain %1; exiting").arg(domain));
            return 0;
        }
        // Checked before removal so that deleting an absent key reports an error, with the same
        // message as an absent domain.
        if (!store.contains(args.at(2)))
            fail(QStringLiteral("Domain (%1) not found.\nDefaults have not been changed.").arg(domain));
        if (!store.remove(args.at(2)) || !store.synchronize())
            fail(QStringLiteral("Could not write domain %1; exiting").arg(domain));
        return 0;
    }
    // An unknown verb gets here only after the store was opened and found readable; with a damaged
    // one the error above comes first.
    usage();
}
