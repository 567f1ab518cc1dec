/*
 * Checks the VLMacs functions that turn raw JSON about a set of Macs, approvals and a journal into
 * cards, sorted events and alert routes, and that read small files below a home folder. Rows from
 * a _data slot are fetched by the slot of the same name, which makes one call and compares the
 * result. Functions that judge age get the fixed time below instead of the real clock, so limits
 * can be tested to the millisecond. File tests work under a TestHome, and what they need on disk
 * is written before the call.
 */
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/devices/Macs.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds since the epoch. A double holds this exactly, so now - 90000 and now - 89999 stay
// distinct, and ids made from a time can be spelled out: now gives 1800000000000, an hour earlier
// 1799996400000.
constexpr double now = 1.8e12;

// Literals must be valid JSON holding an object: a typo gives an empty object rather than an
// error, and an empty "expected" in a cards row would compare nothing.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// An element that isn't an object becomes an empty object and still takes its place in the list.
QList<QJsonObject> objects(const char *json)
{
    QList<QJsonObject> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(QByteArray(json)).array())
        list << v.toObject();
    return list;
}

// Makes the parent folders first, since QFile doesn't create them. A failed QVERIFY leaves only
// this helper: the failure is recorded, but the calling test runs on. The bytes are flushed when
// the local QFile is destroyed, so the file is complete once the call returns.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared and takes a slot ending in _data
// as the row source of its namesake, so both names must change together.
class TestMacs : public QObject
{
    Q_OBJECT

private slots:
    void num_data();
    void num();
    void kind_data();
    void kind();
    void cards_data();
    void cards();
    void cardsKeepOrderAndSkipUnusableIds();
    void upsOnBattery_data();
    void upsOnBattery();
    void talvoToken_data();
    void talvoToken();
    void events_data();
    void events();
    void eventsSortAndCut();
    void journalLooksAtTheLastThirty();
    void loadRoutes_data();
    void loadRoutes();
    void acceptRoutesRefuses_data();
    void acceptRoutesRefuses();
    void acceptRoutesWritesTheHubWay();
    void acceptRoutesReportsAFailedWrite();
    void channels_data();
    void channels();
};

// Pins a strict reading: anything that isn't a finite number, a flag or clean numeric text counts
// as 0.
void TestMacs::num_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("number") << QJsonValue(12.5) << 12.5;
    QTest::newRow("true") << QJsonValue(true) << 1.0;
    QTest::newRow("false") << QJsonValue(false) << 0.0;
    QTest::newRow("numeric text") << QJsonValue(u"12.5"_s) << 12.5;
    QTest::newRow("exponent text") << QJsonValue(u"-1.5e3"_s) << -1500.0;
    QTest::newRow("text with spaces") << QJsonValue(u" 12"_s) << 0.0;
    QTest::newRow("text with a line feed after") << QJsonValue(u"12\n"_s) << 0.0;
    QTest::newRow("text with a line feed before") << QJsonValue(u"\n12"_s) << 0.0;
    QTest::newRow("text with a space after") << QJsonValue(u"12 "_s) << 0.0;
    QTest::newRow("word") << QJsonValue(u"twelve"_s) << 0.0;
    QTest::newRow("inf text") << QJsonValue(u"inf"_s) << 0.0;
    QTest::newRow("overflowing text") << QJsonValue(u"1e999"_s) << 0.0;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0.0;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0.0;
    QTest::newRow("array") << QJsonValue(QJsonArray { 1 }) << 0.0;
}

void TestMacs::num()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, expected);
    QCOMPARE(VLMacs::num(value), expected);
}

// "MacBook Air" contains "mac" just as "iMac" does but must give laptop, so the laptop match has
// to win over the desktop one. Case doesn't matter, and a name matching neither gives pc.
void TestMacs::kind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("MacBook Air") << u"MacBook Air"_s << u"laptop"_s;
    QTest::newRow("Notebook") << u"Notebook"_s << u"laptop"_s;
    QTest::newRow("iMac") << u"iMac"_s << u"desktop"_s;
    QTest::newRow("capitals") << u"OFFICE MAC"_s << u"desktop"_s;
    QTest::newRow("other") << u"Studio"_s << u"pc"_s;
}

void TestMacs::kind()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(VLMacs::kind(name), expected);
}

void TestMacs::cards_data()
{
    // The node is the second of the list (the first is this Mac) unless "first" says otherwise.
    QTest::addColumn<bool>("first");
    QTest::addColumn<QJsonObject>("node");
    QTest::addColumn<QJsonObject>("expected"); // the keys that matter for the row

    const QString long200(200, u'я');
    // The first node is online with 0 minutes even though it has no "seen".
    QTest::newRow("this Mac without seen")
        << true << object(R"({"id":"a"})") << object(R"({"me":true,"online":true,"minutes":0,"seen":0})");
    // For other nodes a missing or unreadable "seen" means offline with 0 minutes, not the minutes
    // since 1970.
    QTest::newRow("no seen") << false << object(R"({"id":"b"})")
                             << object(R"({"me":false,"online":false,"minutes":0,"seen":0})");
    QTest::newRow("seen a word") << false << object(R"({"id":"b","seen":"soon"})")
                                 << object(R"({"online":false,"minutes":0,"seen":0})");
    // Online needs an age strictly below 90000 ms. Minutes are cut, not rounded: 90000 / 60000 is
    // 1.5 and gives 1.
    QTest::newRow("exactly 90000 ago") << false << QJsonObject { { "id", "b" }, { "seen", now - 90000 } }
                                       << object(R"({"online":false,"minutes":1})");
    QTest::newRow("89999 ago") << false << QJsonObject { { "id", "b" }, { "seen", now - 89999 } }
                               << object(R"({"online":true,"minutes":1})");
    // The cast to qint64 matters: QString::number on a double keeps six significant digits and
    // would write 1.8e+12, losing the 119999. The age is 1.99998 minutes and still shows 1.
    QTest::newRow("119999 ago as text") << false
                                        << QJsonObject { { "id", "b" },
                                               { "seen", QString::number(qint64(now - 119999)) } }
                                        << object(R"({"online":false,"minutes":1})");
    // A clock running ahead gives an age of -5000 ms; the node counts as online and the minutes
    // don't go below 0.
    QTest::newRow("in the future") << false << QJsonObject { { "id", "b" }, { "seen", now + 5000 } }
                                   << object(R"({"online":true,"minutes":0})");
    // A "lab" with an "active" list decides alone, even when that list is empty, so the two
    // "doing" texts are not used.
    QTest::newRow("empty lab list") << false << object(R"({"id":"b","lab":{"active":[]},"doing":["x","y"]})")
                                    << object(R"({"tasks":0,"doing":[]})");
    // Without "active" the card falls back to "doing": all 5 are counted in "tasks", but only the
    // first 3 titles are shown.
    QTest::newRow("lab without active") << false << object(R"({"id":"b","lab":{"x":1},"doing":["1","2","3","4","5"]})")
                                        << object(R"({"tasks":5,"doing":["1","2","3"]})");
    // A missing status counts as working, so of the five entries only the queued one drops out and
    // "tasks" is 4. Two of those four have no title, which leaves "a" and "c" to show.
    QTest::newRow("lab tasks by status")
        << false
        << object(
               R"({"id":"b","lab":{"active":[{"s":"working","t":"a"},{"s":"queued","t":"q"},{},{"s":"working"},{"t":"c"}]}})")
        << object(R"({"tasks":4,"doing":["a","c"]})");
    // One element that isn't text spoils the whole list; the good texts are not picked out.
    QTest::newRow("doing of texts and a number")
        << false << object(R"({"id":"b","doing":["a",1,"b"]})") << object(R"({"tasks":0,"doing":[]})");
    QTest::newRow("doing of texts and null")
        << false << object(R"({"id":"b","doing":["a",null]})") << object(R"({"tasks":0,"doing":[]})");
    QTest::newRow("doing of a text") << false << object(R"({"id":"b","doing":"a"})")
                                     << object(R"({"tasks":0,"doing":[]})");
    // The cut counts characters, not bytes: this letter takes two bytes in UTF-8, so a cut at 120
    // bytes would leave 60 letters.
    QTest::newRow("title cut to 120") << false << QJsonObject { { "id", "b" }, { "doing", QJsonArray { long200 } } }
                                      << QJsonObject { { "tasks", 1 }, { "doing", QJsonArray { QString(120, u'я') } } };
    // Halves round up, for a number and for numeric text alike.
    QTest::newRow("disk 12.5") << false << object(R"({"id":"b","diskFreeGB":12.5})") << object(R"({"diskFreeGB":13})");
    QTest::newRow("disk text 12.5") << false << object(R"({"id":"b","diskFreeGB":"12.5"})")
                                    << object(R"({"diskFreeGB":13})");
    QTest::newRow("disk absent") << false << object(R"({"id":"b"})") << object(R"({"diskFreeGB":0})");
    // The limit 9.2e18 lies just under the largest qint64, 9223372036854775807. Converting 1e300
    // to an integer without such a limit is undefined in C++.
    QTest::newRow("disk beyond any integer")
        << false << object(R"({"id":"b","diskFreeGB":"1e300"})") << object(R"({"diskFreeGB":9200000000000000000})");
    QTest::newRow("accepts absent") << false << object(R"({"id":"b"})") << object(R"({"accepts":true})");
    QTest::newRow("accepts false") << false << object(R"({"id":"b","acceptsTasks":false})")
                                   << object(R"({"accepts":false})");
    // Only a real false turns "accepts" off; the number 0 doesn't.
    QTest::newRow("accepts a number") << false << object(R"({"id":"b","acceptsTasks":0})")
                                      << object(R"({"accepts":true})");
    QTest::newRow("name, kind, role, version")
        << false << object(R"({"id":"b","name":"MacBook Pro","role":"build","version":"2.1"})")
        << object(R"({"name":"MacBook Pro","kind":"laptop","role":"build","version":"2.1"})");
    // A name that isn't text is replaced by the id, and the kind then comes from that text: "mini"
    // gives pc. Missing role and version become empty texts.
    QTest::newRow("id for name") << false << object(R"({"id":"mini","name":7})")
                                 << object(R"({"name":"mini","kind":"pc","role":"","version":""})");
}

void TestMacs::cards()
{
    QFETCH(bool, first);
    QFETCH(QJsonObject, node);
    QFETCH(QJsonObject, expected);
    QList<QJsonObject> nodes { node };
    // Puts another node in front so that the one under test isn't taken for this Mac; either way
    // its card is the last one.
    if (!first)
        nodes.prepend(object(R"({"id":"me"})"));
    const QList<QJsonObject> result = VLMacs::cards(nodes, now);
    // Must pass before last() is called, as last() on an empty list is not allowed.
    QCOMPARE(result.size(), nodes.size());
    const QJsonObject card = result.last();
    // Rows name only the keys they care about, so this count is what notices a key added to or
    // dropped from the card. Change it along with the card's layout.
    QCOMPARE(card.size(), 13);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(card.value(it.key()) == it.value(),
            qPrintable(it.key() + u" is "_s + QJsonDocument(card).toJson(QJsonDocument::Compact)));
}

// A numeric, empty or missing id drops the node without a card; the others keep their input order.
void TestMacs::cardsKeepOrderAndSkipUnusableIds()
{
    const QList<QJsonObject> cards
        = VLMacs::cards(objects(R"([{"id":"a"},{"id":5},{"id":""},{"name":"x"},{"id":"b"},{"id":"c"}])"), now);
    QStringList ids;
    for (const QJsonObject &card : cards)
        ids << card.value("id").toString();
    QCOMPARE(ids, (QStringList { "a", "b", "c" }));
}

// The first line that isn't empty decides, and the source must stand there in single quotes. A
// later 'UPS Power' after an AC line doesn't count.
void TestMacs::upsOnBattery_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("UPS first") << u"Now drawing from 'UPS Power'\n -UPS 80%"_s << true;
    QTest::newRow("empty first line") << u"\n\nNow drawing from 'UPS Power'"_s << true;
    QTest::newRow("AC first, UPS later") << u"Now drawing from 'AC Power'\n'UPS Power'"_s << false;
    QTest::newRow("without quotes") << u"Now drawing from UPS Power"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMacs::upsOnBattery()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(VLMacs::upsOnBattery(text), expected);
}

// White space is trimmed at the ends only, so "ab 12" keeps its inner space. Blank, empty or
// undecodable content gives no value at all rather than an empty text; the bytes 0xff and 0xfe
// never occur in valid UTF-8.
void TestMacs::talvoToken_data()
{
    QTest::addColumn<std::optional<QByteArray>>("file");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("token and line feed") << std::optional<QByteArray>("ab12\n") << std::optional<QString>(u"ab12"_s);
    QTest::newRow("spaces around") << std::optional<QByteArray>("  ab 12 \r\n") << std::optional<QString>(u"ab 12"_s);
    QTest::newRow("blank") << std::optional<QByteArray>(" \n\n ") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QByteArray>("") << std::optional<QString>();
    QTest::newRow("not UTF-8") << std::optional<QByteArray>("ab\xff\xfe") << std::optional<QString>();
    QTest::newRow("no file") << std::optional<QByteArray>() << std::optional<QString>();
}

void TestMacs::talvoToken()
{
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(std::optional<QString>, expected);
    TestHome home;
    // With no value in the row nothing is written, which keeps "no file" apart from the row with
    // an empty file.
    if (file)
        write(home.file(u"Library/Application Support/Talvo/api.token"_s), *file);
    QCOMPARE(VLMacs::talvoToken(home.path()), expected);
}

void TestMacs::events_data()
{
    QTest::addColumn<QList<QJsonObject>>("nodes");
    QTest::addColumn<QList<QJsonObject>>("kassa");
    QTest::addColumn<QList<QJsonObject>>("journal");
    QTest::addColumn<double>("diskMinGB");
    QTest::addColumn<bool>("ups");
    QTest::addColumn<QList<QJsonObject>>("expected");

    const QJsonObject me = object(R"({"id":"me","name":"Here"})");
    auto node = [](const char *id, double ago, QJsonValue disk = {}) {
        QJsonObject n { { "id", id }, { "seen", now - ago } };
        if (!disk.isUndefined())
            n.insert("diskFreeGB", disk);
        return n;
    };
    // Events are compared whole, so an event must carry exactly these eight keys, with zeros and
    // empty texts where a kind has nothing to say.
    auto ev = [](const char *id, const char *level, const char *kind, double t, const char *mac, qint64 n, qint64 limit,
                  const QString &text = {}) {
        return QJsonObject { { "id", id }, { "level", level }, { "kind", kind }, { "t", t }, { "mac", mac }, { "n", n },
            { "limit", limit }, { "text", text } };
    };
    const QList<QJsonObject> none;
    const double hour = 3600000;

    QTest::newRow("first node never silent") << QList<QJsonObject> { QJsonObject { { "id", "me" }, { "seen", 1.0 } } }
                                             << none << none << 15.0 << false << none;
    // Silence starts strictly after 900000 ms, which is 15 minutes.
    QTest::newRow("exactly 900000 is not silent")
        << QList<QJsonObject> { me, node("b", 900000) } << none << none << 15.0 << false << none;
    // The event's time is when the limit was reached, seen + 900000, here 1 ms before now. Its "n"
    // is the whole minutes since "seen": 900001 / 60000 gives 15.
    QTest::newRow("900001 is silent") << QList<QJsonObject> { me, node("b", 900001) } << none << none << 15.0 << false
                                      << QList<QJsonObject> { ev(
                                             "silent:b", "now", "silent", now - 900001 + 900000, "b", 15, 0) };
    // 3 GB is under the limit of 15, but the figure of a silent node is out of date, so only the
    // silence is reported. 1000000 / 60000 is 16.67 and gives 16.
    QTest::newRow("silent node's low disk does not count")
        << QList<QJsonObject> { me, node("b", 1000000, 3) } << none << none << 15.0 << false
        << QList<QJsonObject> { ev("silent:b", "now", "silent", now - 1000000 + 900000, "b", 16, 0) };
    // The two figures are treated differently: free space 2.5 rounds to 3, while the limit 15.9 is
    // cut to 15. The event carries the node's name, or its id when there is no name, as for "b" in
    // the other rows.
    QTest::newRow("this Mac's low disk at now")
        << QList<QJsonObject> { QJsonObject { { "id", "me" }, { "name", "Here" }, { "diskFreeGB", 2.5 } } } << none
        << none << 15.9 << false << QList<QJsonObject> { ev("disk:me", "now", "disk", now, "Here", 3, 15) };
    // For another Mac the disk event is dated by its "seen", since that is how old the figure is.
    QTest::newRow("online node's low disk at seen")
        << QList<QJsonObject> { me, node("b", 1000, u"4"_s) } << none << none << 15.0 << false
        << QList<QJsonObject> { ev("disk:b", "now", "disk", now - 1000, "b", 4, 15) };
    // Space equal to the limit isn't low, and a figure of 0 raises no event.
    QTest::newRow("disk equal to the limit, 0 or absent")
        << QList<QJsonObject> { me, node("b", 1000, 15), node("c", 1000, 0), node("d", 1000) } << none << none << 15.0
        << false << none;
    // Unlike cards(), which drops such a node, events() still reports it, with an empty id and
    // name.
    QTest::newRow("node without id or name")
        << QList<QJsonObject> { me, QJsonObject { { "seen", now - 1000000 } } } << none << none << 15.0 << false
        << QList<QJsonObject> { ev("silent:", "now", "silent", now - 1000000 + 900000, "", 16, 0) };
    // With no nodes there is no first one to take a name from, so "mac" stays empty.
    QTest::newRow("UPS without nodes") << none << none << none << 15.0 << true
                                       << QList<QJsonObject> { ev("ups", "now", "ups", now, "", 0, 0) };
    QTest::newRow("UPS names this Mac") << QList<QJsonObject> { me } << none << none << 15.0 << true
                                        << QList<QJsonObject> { ev("ups", "now", "ups", now, "Here", 0, 0) };
    // The status means "rejected". A decidedAt of 0 is taken as not set, so the time comes from
    // "t". A rejection gives an event even for 0 usd, and the numeric id 7 becomes "kassa:7".
    QTest::newRow("decidedAt 0 counts by t")
        << none
        << QList<QJsonObject> { QJsonObject { { "id", 7 }, { "status", "отклонено" }, { "what", "GPU" }, { "usd", 0 },
               { "t", now - hour }, { "decidedAt", 0 } } }
        << none << 15.0 << false
        << QList<QJsonObject> { ev("kassa:7", "now", "kassaNo", now - hour, "", 0, 0, u"GPU"_s) };
    // A decidedAt that is set decides alone: it lies two days back, so the row gives nothing
    // although its "t" is an hour old.
    QTest::newRow("old decision wins over a recent t")
        << none
        << QList<QJsonObject> { QJsonObject { { "id", "k" }, { "status", "отклонено" }, { "t", now - hour },
               { "decidedAt", now - 2 * VLMacs::dayMs } } }
        << none << 15.0 << false << none;
    // The status means "approved". The amount rounds up, so 0.2 shows as 1 and not as 0. Without
    // an id the event's id is built from the time, 1.8e12 - 3600000 = 1799996400000.
    QTest::newRow("approved cents round up")
        << none
        << QList<QJsonObject> { QJsonObject {
               { "status", "одобрено" }, { "what", "API" }, { "usd", 0.2 }, { "t", now - hour } } }
        << none << 15.0 << false
        << QList<QJsonObject> { ev("kassa:1799996400000", "mark", "kassa", now - hour, "", 1, 0, u"API"_s) };
    // The status means "auto". An approval of 0 is left out, where a rejection of 0 is kept.
    QTest::newRow("approved nothing gives no event")
        << none << QList<QJsonObject> { QJsonObject { { "status", "авто" }, { "usd", 0 }, { "t", now - hour } } }
        << none << 15.0 << false << none;
    QTest::newRow("error row with why") << none << none
                                        << QList<QJsonObject> { QJsonObject { { "id", "r" }, { "t", now - hour },
                                               { "kind", "error" }, { "what", "build" }, { "why", "disk" } } }
                                        << 15.0 << false
                                        << QList<QJsonObject> { ev(
                                               "j:r", "mark", "zeynError", now - hour, "", 0, 0, u"build — disk"_s) };
    // "why" alone isn't enough: without "what" the row is skipped.
    QTest::newRow("error row without what")
        << none << none
        << QList<QJsonObject> { QJsonObject { { "t", now - hour }, { "kind", "error" }, { "why", "disk" } } } << 15.0
        << false << none;
    // A row with no "kind" counts as ordinary work at the quiet level, and its text is cut to 160
    // characters.
    QTest::newRow("work row, long text cut to 160")
        << none << none
        << QList<QJsonObject> { QJsonObject { { "id", 3 }, { "t", now - hour }, { "what", QString(200, u'ж') } } }
        << 15.0 << false << QList<QJsonObject> { ev("j:3", "quiet", "work", now - hour, "", 0, 0, QString(160, u'ж')) };
    // 1e-300 is above 0, so it counts as a real "seen" and the node as silent since 1970: 1.8e12 /
    // 60000 gives 30000000 minutes. The huge amount is held at 9.2e18. Both events are at the
    // "now" level, so the newer one comes first.
    QTest::newRow("non-finite and huge figures still give events")
        << QList<QJsonObject> { me, QJsonObject { { "id", "b" }, { "seen", u"1e-300"_s } } }
        << QList<QJsonObject> { QJsonObject { { "status", "отклонено" }, { "usd", u"1e300"_s }, { "t", now } } } << none
        << 15.0 << false
        << QList<QJsonObject> { ev("kassa:1800000000000", "now", "kassaNo", now, "", 9200000000000000000, 0),
               ev("silent:b", "now", "silent", 1e-300 + 900000, "b", 30000000, 0) };
}

void TestMacs::events()
{
    QFETCH(QList<QJsonObject>, nodes);
    QFETCH(QList<QJsonObject>, kassa);
    QFETCH(QList<QJsonObject>, journal);
    QFETCH(double, diskMinGB);
    QFETCH(bool, ups);
    QFETCH(QList<QJsonObject>, expected);
    VLMacs::Inputs inputs;
    inputs.now = now;
    inputs.nodes = nodes;
    inputs.kassa = kassa;
    inputs.journal = journal;
    inputs.diskMinGB = diskMinGB;
    inputs.upsOnBattery = ups;
    const QList<QJsonObject> result = VLMacs::events(inputs);
    // QCOMPARE leaves the function when it fails, so the actual events have to be printed before
    // it.
    if (result != expected) {
        for (const QJsonObject &e : result)
            qWarning() << QJsonDocument(e).toJson(QJsonDocument::Compact);
    }
    QCOMPARE(result, expected);
}

// The inputs can give 75 events: 20 now, 25 mark and 30 quiet. Sorted by level, the marks start at
// index 20 and the quiet rows at 45, and the cut to maxEvents falls on the quiet end.
void TestMacs::eventsSortAndCut()
{
    VLMacs::Inputs inputs;
    inputs.now = now;
    // 40 quiet rows (the journal keeps 30), then approvals: 25 mark, 20 now, in mixed times.
    for (int i = 0; i < 40; ++i)
        inputs.journal << QJsonObject { { "id", i }, { "t", now - 1000 * (i + 1) }, { "what", "w" } };
    for (int i = 0; i < 25; ++i)
        inputs.kassa << QJsonObject { { "id", u"m%1"_s.arg(i) }, { "status", "авто" }, { "usd", 1 },
            { "t", now - 5000 * (i % 3) } };
    for (int i = 0; i < 20; ++i)
        inputs.kassa << QJsonObject { { "id", u"n%1"_s.arg(i) }, { "status", "отклонено" }, { "t", now - 7000 * i } };
    const QList<QJsonObject> result = VLMacs::events(inputs);
    QCOMPARE(result.size(), VLMacs::maxEvents);
    QCOMPARE(result.first().value("id").toString(), u"n0"_s.prepend(u"kassa:"_s));
    QCOMPARE(result[19].value("id").toString(), u"kassa:n19"_s);
    // Within one level newest first; equal times keep their order.
    QStringList marks;
    for (int i = 20; i < 45; ++i)
        marks << result[i].value("id").toString();
    // m0, m3 and m6 all have t equal to now and must come out in input order, which needs a stable
    // sort.
    QCOMPARE(marks.mid(0, 3), (QStringList { "kassa:m0", "kassa:m3", "kassa:m6" }));
    QCOMPARE(result[20 + 25].value("level").toString(), u"quiet"_s);
    QCOMPARE(result.last().value("level").toString(), u"quiet"_s);
    QCOMPARE(result[45].value("id").toString(), u"j:10"_s); // the newest of the last 30 rows
}

// All 100 rows share one time, so only their position can decide which stay: 70 to 99, in input
// order.
void TestMacs::journalLooksAtTheLastThirty()
{
    VLMacs::Inputs inputs;
    inputs.now = now;
    for (int i = 0; i < 100; ++i)
        inputs.journal << QJsonObject { { "id", i }, { "t", now - 1000 }, { "what", "w" } };
    const QList<QJsonObject> result = VLMacs::events(inputs);
    QCOMPARE(result.size(), 30);
    QCOMPARE(result.first().value("id").toString(), u"j:70"_s);
    QCOMPARE(result.last().value("id").toString(), u"j:99"_s);
}

// A file counts whole or not at all. The incomplete rows set "now" to false where the default is
// true, so taking over only the good parts would show as a difference.
void TestMacs::loadRoutes_data()
{
    QTest::addColumn<std::optional<QByteArray>>("file");
    QTest::addColumn<bool>("defaults");
    QTest::newRow("no file") << std::optional<QByteArray>() << true;
    QTest::newRow("not JSON") << std::optional<QByteArray>("{") << true;
    QTest::newRow("without mark") << std::optional<QByteArray>(
        R"({"now":{"push":false,"telegram":false},"quiet":{"push":true,"telegram":true}})")
                                  << true;
    QTest::newRow("a number for a flag") << std::optional<QByteArray>(
        R"({"now":{"push":0,"telegram":false},"mark":{"push":true,"telegram":true},"quiet":{"push":true,"telegram":true}})")
                                         << true;
    QTest::newRow("complete") << std::optional<QByteArray>(
        R"({"now":{"push":false,"telegram":false},"mark":{"push":true,"telegram":false},"quiet":{"push":false,"telegram":true}})")
                              << false;
}

void TestMacs::loadRoutes()
{
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(bool, defaults);
    TestHome home;
    const QString path = home.file(u"hub/alerts.json"_s);
    if (file)
        write(path, *file);
    const VLMacs::Routes routes = VLMacs::loadRoutes(path);
    // The initialisers run now, mark, quiet, each as push then telegram. Mark and quiet have
    // opposite flags, so swapped flags or levels would be noticed.
    const VLMacs::Routes expected
        = defaults ? VLMacs::Routes {} : VLMacs::Routes { { false, false }, { true, false }, { false, true } };
    QVERIFY(routes == expected);
    // Comparing with Routes {} alone would follow any change of the defaults unnoticed, so they
    // are spelled out here.
    QVERIFY(VLMacs::Routes {}.now == (VLMacs::Route { true, true }));
    QVERIFY(VLMacs::Routes {}.mark == (VLMacs::Route { false, false }));
}

// The body must have exactly the three levels, each with exactly the two flags, and both flags
// must be real booleans. Each object row breaks one of these rules and is otherwise valid, so that
// rule alone must cause the refusal.
void TestMacs::acceptRoutesRefuses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("extra level") << QByteArray(
        R"({"now":{"push":true,"telegram":true},"mark":{"push":true,"telegram":true},"quiet":{"push":true,"telegram":true},"soon":{"push":true,"telegram":true}})");
    QTest::newRow("missing quiet") << QByteArray(
        R"({"now":{"push":true,"telegram":true},"mark":{"push":true,"telegram":true}})");
    QTest::newRow("push of 1") << QByteArray(
        R"({"now":{"push":1,"telegram":true},"mark":{"push":true,"telegram":true},"quiet":{"push":true,"telegram":true}})");
    QTest::newRow("extra flag") << QByteArray(
        R"({"now":{"push":true,"telegram":true,"mail":true},"mark":{"push":true,"telegram":true},"quiet":{"push":true,"telegram":true}})");
    QTest::newRow("null flag") << QByteArray(
        R"({"now":{"push":null,"telegram":true},"mark":{"push":true,"telegram":true},"quiet":{"push":true,"telegram":true}})");
    QTest::newRow("not JSON") << QByteArray("now=true");
    QTest::newRow("an array") << QByteArray("[]");
}

void TestMacs::acceptRoutesRefuses()
{
    QFETCH(QByteArray, body);
    TestHome home;
    const QString path = home.file(u"hub/alerts.json"_s);
    // Valid routes that differ from the bodies sent, so a write made before the check was finished
    // would change the bytes.
    const QByteArray before
        = R"({"now":{"push":false,"telegram":false},"mark":{"push":true,"telegram":false},"quiet":{"push":false,"telegram":true}})";
    write(path, before);
    QVERIFY(!VLMacs::acceptRoutes(body, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMacs::acceptRoutesWritesTheHubWay()
{
    TestHome home;
    // An existing parent keeps its mode; the folders made for the file are 0700.
    QVERIFY(QDir().mkpath(home.file(u"kept"_s)));
    // Set explicitly because the mode mkpath gives depends on the umask of the process.
    QVERIFY(::chmod(QFile::encodeName(home.file(u"kept"_s)).constData(), 0755) == 0);
    const QString path = home.file(u"kept/new/hub/alerts.json"_s);
    // Key order and spacing differ on purpose from the expected file: what is stored is the
    // compact form with sorted keys, as QJsonObject writes it, not the body as received.
    const QByteArray body = "{ \"quiet\": {\"telegram\": true, \"push\": false},\n \"now\": {\"push\": false, "
                            "\"telegram\": false}, \"mark\": {\"push\": true, \"telegram\": false} }";
    const std::optional<VLMacs::Routes> routes = VLMacs::acceptRoutes(body, path);
    QVERIFY(routes);
    QVERIFY(*routes == (VLMacs::Routes { { false, false }, { true, false }, { false, true } }));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
        QByteArray(
            R"({"mark":{"push":true,"telegram":false},"now":{"push":false,"telegram":false},"quiet":{"push":false,"telegram":true}})"));
    // The mask is hexadecimal because Qt keeps owner, user, group and other in one hex digit each.
    // On Unix the owner's rights show up as both Owner and User bits, so this stands for mode
    // 0600.
    QCOMPARE(file.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(home.file(u"kept/new"_s)).constData(), &info), 0);
    // The octal mask strips the file type from st_mode but keeps the setuid, setgid and sticky
    // bits, so those must be clear too.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QCOMPARE(::stat(QFile::encodeName(home.file(u"kept/new/hub"_s)).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QCOMPARE(::stat(QFile::encodeName(home.file(u"kept"_s)).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
    // What was written must also pass the strict reading in loadRoutes, or the defaults would come
    // back.
    QVERIFY(VLMacs::loadRoutes(path) == *routes);
    // No temporary file may stay behind. QDir::Hidden is needed to see one whose name starts with
    // a dot.
    QCOMPARE(QDir(home.file(u"kept/new/hub"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { "alerts.json" });
}

// The body is valid, so the missing result can only come from the write: a plain file stands where
// the parent folder is needed.
void TestMacs::acceptRoutesReportsAFailedWrite()
{
    TestHome home;
    write(home.file(u"plain"_s), "a file where the folder should be");
    const QByteArray body
        = R"({"now":{"push":true,"telegram":true},"mark":{"push":true,"telegram":true},"quiet":{"push":true,"telegram":true}})";
    QVERIFY(!VLMacs::acceptRoutes(body, home.file(u"plain/alerts.json"_s)));
}

// Each row lists all four keys because the whole object is compared; pushInApp stays false
// throughout.
void TestMacs::channels_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QJsonObject>("expected");
    QTest::newRow("nothing") << QStringList {}
                             << object(R"({"apns":false,"firebase":false,"pushInApp":false,"telegram":false})");
    // Either a key file ending in .p8 or the apns settings file is enough for "apns"; the same key
    // name with .txt is not.
    QTest::newRow("key file") << QStringList { ".config/orlin/AuthKey_ABC123.p8" }
                              << object(R"({"apns":true,"firebase":false,"pushInApp":false,"telegram":false})");
    QTest::newRow("key without .p8") << QStringList { ".config/orlin/AuthKey_ABC123.txt" }
                                     << object(R"({"apns":false,"firebase":false,"pushInApp":false,"telegram":false})");
    QTest::newRow("apns settings") << QStringList { ".config/apns/.env.local" }
                                   << object(R"({"apns":true,"firebase":false,"pushInApp":false,"telegram":false})");
    // The file in the firebase folder has an arbitrary name, so no particular file is needed
    // there.
    QTest::newRow("firebase folder and telegram")
        << QStringList { ".config/firebase/x", ".config/chatforge/.env.local" }
        << object(R"({"apns":false,"firebase":true,"pushInApp":false,"telegram":true})");
}

void TestMacs::channels()
{
    QFETCH(QStringList, files);
    QFETCH(QJsonObject, expected);
    TestHome home;
    // The content is a dummy: the channels are told from which files exist.
    for (const QString &f : files)
        write(home.file(f), "x");
    QCOMPARE(VLMacs::channels(home.path()), expected);
}

// Runs with a QCoreApplication, so no display is needed. The moc include below must stay, because
// the Q_OBJECT class is declared in this .cpp and its meta-object code comes from there.
QTEST_GUILESS_MAIN(TestMacs)
#include "tst_macs.moc"
