/*
 * Checks the send book, a JSON file with the devices sent to and the history of sends, by writing
 * books to a temporary home and reading them back. VLSendBook is the book in memory;
 * VLSendBookChanges gathers note() and remember() calls, and save() adds them to what the file
 * holds at that moment. Cases make records with record(), write through save() or as raw bytes
 * through put(), then load() the file and compare. The layout, round-trip and unreadable-file
 * cases share one JSON text, fixture, so editing it affects all three.
 */
#include "Velmora/devices/SendBook.h"

#include "platform/Home.h"
#include "platform/SettingsFile.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A text ending in Z gives a UTC time, and a fraction such as .700 is kept as milliseconds. A text
// that doesn't parse gives an invalid QDateTime and no failure here.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The number n sets both the date, in seconds after 13:40:00, and the result text, so a case can
// tell by the text which records survived: record(60) is dated 13:41:00 and ends in "60". The id
// is left as VLSendRecord makes it, a new one at each call.
VLSendRecord record(int n)
{
    VLSendRecord r;
    r.date = at("2025-10-30T13:40:00Z").addSecs(n);
    r.project = u"Лампа"_s;
    r.name = u"Лампа"_s;
    r.method = u"airdrop"_s;
    r.target = u"AirDrop"_s;
    r.ok = true;
    r.result = u"✓ отправлено %1"_s.arg(n);
    return r;
}

// Creates the parent folders first and truncates, so a second put() at the same path replaces the
// earlier bytes. When the open fails, QVERIFY marks the test failed but returns from this helper
// alone.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// The exact bytes the writer makes: keys in alphabetical order, two spaces a level, the slash in
// "1.2/3" not escaped. An empty text is written as "", but an absent optional leaves its key out:
// the second record has no "deviceId" and the second device no "last".
const QByteArray fixture = R"({
  "devices" : [
    {
      "id" : "A1",
      "kind" : "iphone",
      "last" : "2025-10-30T13:40:00Z",
      "name" : "Телефон Ани"
    },
    {
      "id" : "node-2",
      "kind" : "mac",
      "name" : "Студия"
    }
  ],
  "history" : [
    {
      "date" : "2025-10-30T13:40:00Z",
      "deviceId" : "A1",
      "id" : "0F0E0D0C-0B0A-4908-8706-050403020100",
      "method" : "device",
      "name" : "Лампа",
      "ok" : true,
      "project" : "lamp",
      "result" : "✓ Корвид: установлено",
      "target" : "Телефон Ани",
      "version" : "1.2/3"
    },
    {
      "date" : "2025-10-31T08:00:05Z",
      "id" : "11111111-2222-4333-8444-555555555555",
      "method" : "icloud",
      "name" : "Лампа",
      "ok" : false,
      "project" : "lamp",
      "result" : "",
      "target" : "iCloud Drive",
      "version" : ""
    }
  ]
})";

// The fixture's steps, taken by a book or by the changes that a save adds to the file.
template<typename Target> Target fixtureOf()
{
    // Target needs just note() and remember() with these arguments. Running one sequence on both
    // classes keeps the book in memory and the changes saved to disk from drifting apart.
    Target book;
    VLSendRecord first;
    first.id = u"0F0E0D0C-0B0A-4908-8706-050403020100"_s;
    first.date = at("2025-10-30T13:40:00.700Z"); // written in whole seconds
    first.project = u"lamp"_s;
    first.name = u"Лампа"_s;
    first.method = u"device"_s;
    first.target = u"Телефон Ани"_s;
    first.deviceId = u"A1"_s;
    first.version = u"1.2/3"_s;
    first.ok = true;
    first.result = u"✓ Корвид: установлено"_s;
    VLSendRecord second;
    second.id = u"11111111-2222-4333-8444-555555555555"_s;
    second.date = at("2025-10-31T08:00:05Z");
    second.project = u"lamp"_s;
    second.name = u"Лампа"_s;
    second.method = u"icloud"_s;
    // ok, version and result stay at their defaults, which the fixture shows as false and two
    // empty texts.
    second.target = u"iCloud Drive"_s;
    // Noting a record together with a device also enters the device in the book, with the record's
    // date as its last send. That is where the fixture's "last" for A1 comes from; the next call
    // passes no device and adds to the history alone.
    book.note(first, VLDevice { u"A1"_s, u"Телефон Ани"_s, VLDevice::Kind::iphone, true, {} });
    book.note(second, std::nullopt);
    // Remembering without a date enters a device nothing was sent to yet, hence no "last" for
    // node-2.
    book.remember({ u"node-2"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} }, std::nullopt);
    return book;
}

VLSendBook fixtureBook()
{
    return fixtureOf<VLSendBook>();
}

} // namespace

class TestSendBook : public QObject
{
    Q_OBJECT

private slots:
    void writtenLayout();
    void roundTrip();
    // Qt Test runs the private slots in the order declared. A slot whose name ends in _data is no
    // case of its own: it fills the table for the slot named before the suffix, which then runs
    // once a row.
    void unreadableFilesGiveTheEmptyBook_data();
    void unreadableFilesGiveTheEmptyBook();
    void unreadableFileIsSetAsideOnce();
    void saveAddsTheChangesToWhatTheFileHoldsNow();
    void everyUnreadableBookIsSetAsideUnderANameOfItsOwn();
    void longTextsAreCutWhenNoted();
    void cutsKeepWholeCharacters_data();
    void cutsKeepWholeCharacters();
    void historyKeepsTheNewest200();
    void rememberAndLastSent();
    void mergedAddsKnownDevicesOffline();
    void icons_data();
    void icons();
    void newIdsAreUpperCase();
    void defaultFileFollowsTheAccountHome();
};

void TestSendBook::writtenLayout()
{
    // Compared byte for byte. If encoding gives nothing, value_or() turns that into an empty text,
    // which fails the comparison instead of reading an empty optional.
    QCOMPARE(fixtureBook().encoded().value_or(QByteArray()), fixture);
}

void TestSendBook::roundTrip()
{
    TestHome home;
    const QString path = home.file(u"Library/Application Support/Velmora/передачи.json"_s);
    const VLSendBook book = fixtureBook();
    QVERIFY(VLSendBook::save(path, fixtureOf<VLSendBookChanges>()));
    // Masks the two read bits for group and others and wants neither set: mode 0600 passes, 0644
    // does not.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Starts at the opposite of the expected answer, so a load() that never sets the flag fails
    // the check below.
    bool unreadable = true;
    const VLSendBook loaded = VLSendBook::load(path, &unreadable);
    QVERIFY(!unreadable);
    QCOMPARE(loaded.history.size(), 2);
    // The record was noted at 13:40:00.700; the fraction is gone after the trip through the file.
    QCOMPARE(loaded.history.at(0).date, at("2025-10-30T13:40:00Z"));
    QCOMPARE(loaded.history.at(0).deviceId, std::optional(u"A1"_s));
    QVERIFY(!loaded.history.at(1).deviceId.has_value());
    QCOMPARE(loaded.devices.at(0).last, std::optional(at("2025-10-30T13:40:00Z")));
    QCOMPARE(loaded.history.at(1), book.history.at(1));
    QCOMPARE(loaded.encoded(), book.encoded());

    // A file that does not exist is not an unreadable one: both give the empty book, and the flag
    // is what tells first use from damage.
    bool missing = true;
    QCOMPARE(VLSendBook::load(home.file(u"nothing.json"_s), &missing), VLSendBook());
    QVERIFY(!missing);
}

void TestSendBook::unreadableFilesGiveTheEmptyBook_data()
{
    // Each row swaps one piece of the valid fixture for another, so a single departure from the
    // format is tested at a time. An empty "to" deletes the piece.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    // Matches the second record alone, as the first has a text in "result". An empty result is
    // fine, a missing key is not.
    QTest::newRow("record without result") << QByteArray(R"("result" : "",)") << QByteArray();
    QTest::newRow("fractional seconds") << QByteArray("2025-10-31T08:00:05Z") << QByteArray("2025-10-31T08:00:05.250Z");
    // 11:00:05+03:00 is the same instant as 08:00:05Z, so what is refused here is the form of the
    // date and not its value.
    QTest::newRow("offset instead of Z") << QByteArray("2025-10-31T08:00:05Z")
                                         << QByteArray("2025-10-31T11:00:05+03:00");
    QTest::newRow("device last fractional")
        << QByteArray(R"("last" : "2025-10-30T13:40:00Z")") << QByteArray(R"("last" : "2025-10-30T13:40:00.1Z")");
    QTest::newRow("ok as text") << QByteArray(R"("ok" : false)") << QByteArray(R"("ok" : "false")");
    // Leaving the key out is how a record says it has no device, as the fixture's second one does;
    // a null in its place is refused.
    QTest::newRow("deviceId null") << QByteArray(R"("deviceId" : "A1")") << QByteArray(R"("deviceId" : null)");
    QTest::newRow("device without kind") << QByteArray(R"("kind" : "mac",)") << QByteArray();
    QTest::newRow("no devices key") << QByteArray(R"("devices" :)") << QByteArray(R"("other" :)");
    // Cuts off the end of the history list and the closing brace. The devices list ends in "],"
    // and so doesn't match.
    QTest::newRow("not JSON") << QByteArray("  ]\n}") << QByteArray();
}

void TestSendBook::unreadableFilesGiveTheEmptyBook()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    // A piece that is not in the fixture would leave it whole, and the row would then test a valid
    // file.
    QVERIFY(fixture.contains(from));
    TestHome home;
    const QString path = home.file(u"передачи.json"_s);
    // replace() works in place, so it gets a copy of the shared fixture.
    put(path, QByteArray(fixture).replace(from, to));
    bool unreadable = false;
    // One bad value empties the whole book, not just the record or device it stands in.
    QCOMPARE(VLSendBook::load(path, &unreadable), VLSendBook());
    QVERIFY(unreadable);
}

void TestSendBook::unreadableFileIsSetAsideOnce()
{
    TestHome home;
    const QString path = home.file(u"Velmora/передачи.json"_s);
    // Valid JSON with both lists present, but the record's id is a number and its other keys are
    // missing.
    const QByteArray broken = "{\"devices\": [], \"history\": [{\"id\": 1}]}";
    put(path, broken);
    bool unreadable = false;
    QCOMPARE(VLSendBook::load(path, &unreadable), VLSendBook());
    QVERIFY(unreadable);

    VLSendBookChanges changes;
    changes.note(record(1), std::nullopt);
    QVERIFY(VLSendBook::save(path, changes));
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({ u"передачи.json.broken-*"_s });
    // The damaged book is moved beside the new one under a name with the UTC time, such as
    // broken-20251030T134000Z, and its bytes are unchanged. The new book starts empty and takes
    // the one change.
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression(u"^передачи\\.json\\.broken-\\d{8}T\\d{6}Z$"_s).match(aside.first()).hasMatch());
    QFile kept(QFileInfo(path).absolutePath() + u"/"_s + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), broken);
    QCOMPARE(VLSendBook::load(path).history.size(), 1);

    VLSendBookChanges more;
    more.note(record(2), std::nullopt);
    QVERIFY(VLSendBook::save(path, more));
    // The book is readable by now, so this save sets nothing more aside and adds to the record
    // already there.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({ u"передачи.json.broken-*"_s }).size(), 1);
    QCOMPARE(VLSendBook::load(path).history.size(), 2);
}

// Another app wrote the file after this one read it: a save adds this one's changes to what the
// file holds now, in the book's own terms (the newest 200 stay, a known device keeps its kind).
void TestSendBook::saveAddsTheChangesToWhatTheFileHoldsNow()
{
    TestHome home;
    const QString path = home.file(u"Velmora/передачи.json"_s);
    // Stands for the other app: 150 records, n from 0 to 149, and A1 known as an iPhone.
    VLSendBookChanges theirs;
    for (int n = 0; n < 150; ++n)
        theirs.note(record(n), std::nullopt);
    theirs.remember({ u"A1"_s, u"Телефон"_s, VLDevice::Kind::iphone, true, {} }, at("2025-10-30T13:00:00Z"));
    QVERIFY(VLSendBook::save(path, theirs));

    VLSendBookChanges ours;
    for (int n = 1000; n < 1100; ++n) {
        // The first of the 100 new records comes with A1 under a new name and as an Android
        // device. The new name and date are taken, the kind is not: the file already knows A1 as
        // "iphone".
        ours.note(record(n),
            n == 1000 ? std::optional(VLDevice { u"A1"_s, u"Телефон Ани"_s, VLDevice::Kind::android, true, {} })
                      : std::nullopt);
    }
    ours.remember({ u"M1"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} }, std::nullopt);
    QVERIFY(VLSendBook::save(path, ours));

    const VLSendBook book = VLSendBook::load(path);
    // 150 + 100 records make 250, so the oldest 50 go. The first left is n = 50, index 99 holds 50
    // + 99 = 149, and index 100 is the first of the new ones, 1000.
    QCOMPARE(book.history.size(), VLSendBook::historyLimit);
    QCOMPARE(book.history.first().result, u"✓ отправлено 50"_s);
    QCOMPARE(book.history.at(99).result, u"✓ отправлено 149"_s);
    QCOMPARE(book.history.at(100).result, u"✓ отправлено 1000"_s);
    QCOMPARE(book.history.last().result, u"✓ отправлено 1099"_s);
    QCOMPARE(book.devices,
        (QList<VLKnownDevice> { { u"A1"_s, u"Телефон Ани"_s, u"iphone"_s, record(1000).date },
            { u"M1"_s, u"Студия"_s, u"mac"_s, std::nullopt } }));

    // Changes tried again after the file took them add nothing twice.
    QVERIFY(VLSendBook::save(path, ours));
    QCOMPARE(VLSendBook::load(path), book);
}

// Books found unreadable one after another, within one second, are all kept.
void TestSendBook::everyUnreadableBookIsSetAsideUnderANameOfItsOwn()
{
    TestHome home;
    const QString path = home.file(u"Velmora/передачи.json"_s);
    // Three ways to be unreadable: broken JSON, JSON that is not an object, and an object without
    // "history".
    const QList<QByteArray> broken { "{", "[]", "{\"devices\": []}" };
    for (const QByteArray &bytes : broken) {
        put(path, bytes);
        // Even a save without changes has to set the unreadable book aside, as the next put()
        // overwrites whatever is still at the path.
        QVERIFY(VLSendBook::save(path, {}));
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    QList<QByteArray> kept;
    for (const QString &name : folder.entryList({ u"передачи.json.broken-*"_s }, QDir::Files))
        kept.append(readFile(folder.filePath(name)));
    // The folder lists files by name, which need not be the order they were written in, so both
    // lists are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    QList<QByteArray> expected = broken;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(kept, expected);
}

// What a tool or a device says comes unbounded; the book the writer makes stays readable.
void TestSendBook::longTextsAreCutWhenNoted()
{
    TestHome home;
    const QString path = home.file(u"Velmora/передачи.json"_s);
    // One mebibyte of the tool's output, shared by every record so that the test copies it once.
    const QString result = u"✗ Не получилось — "_s + QString(1 << 20, u'x');
    const QString longName = u"Телефон "_s + QString(1 << 16, u'я');
    // Longer than the 200 characters a target may have, yet it has to come back whole: the limits
    // differ by field.
    const QString project = QString(250, u'п');
    VLSendBook book;
    VLSendBookChanges changes;
    QStringList ids;
    // Fills the history to its limit, with a new device for each record, so that both lists are at
    // their longest. The book in memory and the changes get the same calls and must cut the texts
    // alike.
    for (int n = 0; n < VLSendBook::historyLimit; ++n) {
        VLSendRecord r = record(n);
        r.project = project;
        r.method = u"device"_s;
        r.target = longName;
        r.deviceId = u"D%1"_s.arg(n);
        r.result = result;
        ids.append(r.id);
        const VLDevice device { *r.deviceId, longName, VLDevice::Kind::android, true, {} };
        book.note(r, device);
        changes.note(r, device);
    }
    QVERIFY(VLSendBook::save(path, changes));
    // Uncut, the results alone would take 200 times one mebibyte.
    QVERIFY(QFileInfo(path).size() < SettingsFile::defaultCap);
    bool unreadable = true;
    const VLSendBook loaded = VLSendBook::load(path, &unreadable);
    QVERIFY(!unreadable);
    QCOMPARE(loaded.history.size(), VLSendBook::historyLimit);
    QCOMPARE(loaded.devices.size(), VLSendBook::historyLimit);
    QCOMPARE(loaded, book);
    for (int n = 0; n < VLSendBook::historyLimit; ++n) {
        const VLSendRecord &r = loaded.history.at(n);
        QCOMPARE(r.id, ids.at(n));
        QCOMPARE(r.project, project);
        QCOMPARE(r.deviceId, std::optional(u"D%1"_s.arg(n)));
        // The limit counts the ellipsis: of a longer text limit - 1 units stay, and "…" is the
        // last one.
        QCOMPARE(r.result, result.left(VLSendBook::resultLimit - 1) + u"…"_s);
        QVERIFY(r.target.startsWith(u"Телефон яяя"_s));
        QVERIFY(r.target.size() <= 200);
        // The record's target and the device's name came from the same long text and are cut at
        // the same place.
        QCOMPARE(loaded.devices.at(n).name, r.target);
    }
}

void TestSendBook::cutsKeepWholeCharacters_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("kept");
    // After 298 letters the next two UTF-16 units sit at indexes 298 and 299, on either side of
    // the place where a text over 300 is cut.
    const QString a298(298, u'a');
    QTest::newRow("at the limit") << QString(300, u'a') << QString(300, u'a');
    // 301 units are one too many: 299 stay and the ellipsis brings the text back to 300.
    QTest::newRow("one past") << QString(301, u'a') << QString(299, u'a') + u"…"_s;
    // The emoji is a surrogate pair at 298 and 299. Keeping 299 units would leave half of it, so
    // the cut moves back to 298 and the result has 299 units in all.
    QTest::newRow("emoji across the cut") << a298 + u"😀bbb"_s << a298 + u"…"_s;
    // The letter and its combining accent also take two units. A cut between them would turn the
    // letter into another one, so both go.
    QTest::newRow("letter with its mark across the cut") << a298 + u"e\u0301bbb"_s << a298 + u"…"_s;
    // All 1001 units form one character. Moving back to its start would leave nothing but the
    // ellipsis, so here the cut falls inside it: x and 298 marks, 299 units, then "…".
    QTest::newRow("one letter under endless marks")
        << u"x"_s + QString(1000, QChar(0x301)) << u"x"_s + QString(298, QChar(0x301)) + u"…"_s;
}

void TestSendBook::cutsKeepWholeCharacters()
{
    QFETCH(QString, result);
    QFETCH(QString, kept);
    VLSendRecord r = record(1);
    r.result = result;
    VLSendBook book;
    book.note(r, std::nullopt);
    QCOMPARE(book.history.first().result, kept);
}

void TestSendBook::historyKeepsTheNewest200()
{
    VLSendBook book;
    // Exactly 200 records fit and the first is still there; the 201st pushes out the oldest and
    // goes to the end.
    for (int n = 1; n <= 200; ++n)
        book.note(record(n), std::nullopt);
    QCOMPARE(book.history.size(), 200);
    QCOMPARE(book.history.first().result, u"✓ отправлено 1"_s);
    book.note(record(201), std::nullopt);
    QCOMPARE(book.history.size(), 200);
    QCOMPARE(book.history.first().result, u"✓ отправлено 2"_s);
    QCOMPARE(book.history.last().result, u"✓ отправлено 201"_s);
}

void TestSendBook::rememberAndLastSent()
{
    VLSendBook book;
    const VLDevice phone { u"A1"_s, u"Телефон"_s, VLDevice::Kind::iphone, true, {} };
    VLSendRecord first = record(1);
    book.note(first, phone);
    QCOMPARE(book.devices.size(), 1);
    QCOMPARE(book.lastSent(u"A1"_s), std::optional(first.date));

    VLSendRecord second = record(60);
    // The same id updates the known device in place, with the newer name and the date 59 seconds
    // later, instead of adding a second one.
    book.note(second, VLDevice { u"A1"_s, u"Телефон Ани"_s, VLDevice::Kind::iphone, true, {} });
    QCOMPARE(book.devices.size(), 1);
    QCOMPARE(book.devices.first().name, u"Телефон Ани"_s);
    QCOMPARE(book.lastSent(u"A1"_s), std::optional(second.date));

    // Without a date, remember() changes the name and leaves the last send alone. The kind stays
    // as first stored, although the device now claims to be Android.
    book.remember({ u"A1"_s, u"Айфон"_s, VLDevice::Kind::android, true, {} }, std::nullopt);
    QCOMPARE(book.devices.size(), 1);
    QCOMPARE(book.devices.first(), (VLKnownDevice { u"A1"_s, u"Айфон"_s, u"iphone"_s, second.date }));
    QCOMPARE(book.lastSent(u"B2"_s), std::optional<QDateTime>());
    book.remember({ u"B2"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} }, std::nullopt);
    // A device that is known but was never sent to gives the same empty answer as an unknown id,
    // so lastSent() can't tell the two apart.
    QCOMPARE(book.lastSent(u"B2"_s), std::optional<QDateTime>());
}

void TestSendBook::mergedAddsKnownDevicesOffline()
{
    VLSendBook book;
    book.devices = { { u"A1"_s, u"Телефон"_s, u"iphone"_s, {} }, { u"T9"_s, u"Планшет"_s, u"tablet"_s, {} },
        { u"P3"_s, u"Пиксель"_s, u"android"_s, {} } };
    // In another order than the book's, and with another name for P3, to show which side wins.
    const QList<VLDevice> live { { u"P3"_s, u"Pixel"_s, VLDevice::Kind::android, true, u"USB"_s },
        { u"A1"_s, u"Телефон"_s, VLDevice::Kind::iphone, true, {} } };
    const QList<VLDevice> merged = book.merged(live);
    QCOMPARE(merged.size(), 3);
    // Live devices come first, in their own order and unchanged: P3 stays "Pixel" and doesn't take
    // the book's "Пиксель".
    QCOMPARE(merged.mid(0, 2), live);
    // Only T9 is missing from the live list, so it alone is added, as offline. Its stored kind
    // "tablet" comes back as Kind::mac.
    QCOMPARE(merged.at(2), (VLDevice { u"T9"_s, u"Планшет"_s, VLDevice::Kind::mac, false, u"запомнено"_s }));
    // Merging the result again adds nothing, as T9 is now found by its id.
    QCOMPARE(book.merged(merged), merged);
}

void TestSendBook::icons_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("icon");
    QTest::newRow("device") << u"device"_s << u"📲"_s;
    QTest::newRow("airdrop") << u"airdrop"_s << u"📤"_s;
    QTest::newRow("icloud") << u"icloud"_s << u"☁️"_s;
    QTest::newRow("link") << u"link"_s << u"🔗"_s;
    QTest::newRow("wifi") << u"wifi"_s << u"📶"_s;
    // The capital letter makes this an unknown method: names are matched by case, and what matches
    // none gets the bullet.
    QTest::newRow("other") << u"Device"_s << u"•"_s;
}

void TestSendBook::icons()
{
    QFETCH(QString, method);
    QFETCH(QString, icon);
    VLSendRecord r;
    r.method = method;
    QCOMPARE(r.icon(), icon);
    // The cloud is U+2601 followed by the variation selector U+FE0F, which asks for the colour
    // form. Losing the selector would leave one unit, hard to see in an editor.
    if (method == u"icloud"_s)
        QCOMPARE(icon.size(), 2);
}

void TestSendBook::newIdsAreUpperCase()
{
    const QString id = VLSendRecord().id;
    // QUuid writes its hex digits in lower case, so the upper case has to be made when the record
    // is.
    QVERIFY(
        QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(id).hasMatch());
    QVERIFY(VLSendRecord().id != id);
}

void TestSendBook::defaultFileFollowsTheAccountHome()
{
    TestHome home;
    Home::setAccountHomeForTesting(home.path());
    QCOMPARE(VLSendBook::file(), home.path() + u"/Library/Application Support/Velmora/передачи.json"_s);
    // A path set explicitly wins over the one derived from the account home.
    VLSendBook::setFile(home.file(u"elsewhere.json"_s));
    QCOMPARE(VLSendBook::file(), home.file(u"elsewhere.json"_s));
    Home::setAccountHomeForTesting({});
}

// Runs with a QCoreApplication and needs no display. The .moc include below it is required because
// the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestSendBook)
#include "tst_sendbook.moc"
