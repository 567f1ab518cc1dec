/*
 * Checks the static helpers behind phone pairing: the countdown text, the search for a newly
 * joined phone, the status line, the texts per language and the QR image. Each data-driven check
 * is a pair of slots: the one ending in _data fills a table, and Qt Test runs its partner once per
 * row. The helpers get the state, texts and time as arguments, so the checks need no model,
 * network or real clock.
 */
#include "Velmora/devices/Pair.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets Qt's meta-type system carry this optional type, which Qt Test needs to store a row's value
// and hand it back through QFETCH.
Q_DECLARE_METATYPE(std::optional<VLPairData>)

namespace {

// The status rows set their block times relative to this fixed moment and pass the same moment to
// the helper, so the real clock has no say in the result.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The baseline that the status rows alter: open, with an address, and with neither a block nor
// wrong tries set here. Left unchanged it must give the good "waiting" status.
VLPairData waiting()
{
    VLPairData d;
    d.on = true;
    d.addr = u"192.168.1.20"_s;
    d.link = u"https://pair.local/abc"_s;
    d.code = u"123456"_s;
    d.expires = now.addSecs(300);
    return d;
}

VLPairPhone phone(const QString &id)
{
    return { id, u"Phone "_s + id, u"iOS 17"_s };
}

bool dark(const QImage &image, int x, int y)
{
    // Splitting the gray scale in the middle keeps the check independent of the exact shades in
    // the image.
    return qGray(image.pixel(x, y)) < 128;
}

} // namespace

class TestPair : public QObject
{
    Q_OBJECT

private slots:
    void clock_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("below zero") << qint64(-5) << u"0:00"_s;
        QTest::newRow("zero") << qint64(0) << u"0:00"_s;
        QTest::newRow("59") << qint64(59) << u"0:59"_s;
        QTest::newRow("65") << qint64(65) << u"1:05"_s;
        QTest::newRow("600") << qint64(600) << u"10:00"_s;
        // 3600 / 60 gives 60 whole minutes and 0 seconds; the minutes are not carried over into
        // hours.
        QTest::newRow("an hour has no hour field") << qint64(3600) << u"60:00"_s;
    }
    void clock()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(VLPair::clock(seconds), text);
    }

    void fresh_data()
    {
        using Known = std::optional<QSet<QString>>;
        QTest::addColumn<Known>("known");
        QTest::addColumn<QList<VLPairPhone>>("now");
        QTest::addColumn<QString>("id"); // empty: none
        const QList<VLPairPhone> three { phone(u"a"_s), phone(u"b"_s), phone(u"c"_s) };
        // An absent set and an empty set differ. Absent means there is nothing to compare with, so
        // no phone counts as new; empty means no phone was there before, so all three are new and
        // the last one wins.
        QTest::newRow("nothing known yet") << Known() << three << QString();
        QTest::newRow("empty known gives the last") << Known(QSet<QString>()) << three << u"c"_s;
        // With only b known, a and c are both new, and the order of the list decides for c.
        QTest::newRow("two new: the later one") << Known(QSet<QString> { u"b"_s }) << three << u"c"_s;
        QTest::newRow("new one first in the list") << Known(QSet<QString> { u"b"_s, u"c"_s }) << three << u"a"_s;
        QTest::newRow("all known") << Known(QSet<QString> { u"a"_s, u"b"_s, u"c"_s }) << three << QString();
        // The size stays at two, so comparing counts would miss this change; d is found because
        // its id is not in the known set.
        QTest::newRow("a known one removed, another added")
            << Known(QSet<QString> { u"a"_s, u"b"_s }) << QList<VLPairPhone> { phone(u"a"_s), phone(u"d"_s) } << u"d"_s;
        QTest::newRow("empty list") << Known(QSet<QString>()) << QList<VLPairPhone>() << QString();
    }
    void fresh()
    {
        using Known = std::optional<QSet<QString>>;
        QFETCH(Known, known);
        // This local list hides the file's fixed time of the same name inside the slot.
        QFETCH(QList<VLPairPhone>, now);
        QFETCH(QString, id);
        const auto found = VLPair::fresh(known, now);
        // An empty id in the row stands for "no phone", so a result must be present exactly when
        // the id is not empty. The comparison below is guarded because an empty optional must not
        // be dereferenced.
        QCOMPARE(found.has_value(), !id.isEmpty());
        if (found)
            QCOMPARE(*found, phone(id));
    }

    void status_data()
    {
        QTest::addColumn<std::optional<VLPairData>>("data");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("good");
        const VLPairText en = VLPairText::of(u"en"_s);
        // Applies one change to a fresh copy of the baseline, so rows can't affect each other, and
        // wraps it in the optional type that the column was declared with.
        auto with = [](auto change) {
            VLPairData d = waiting();
            change(d);
            return std::optional<VLPairData>(d);
        };
        QTest::newRow("no data") << std::optional<VLPairData>() << en.core << false;
        QTest::newRow("waiting") << with([](VLPairData &) {}) << en.waiting << true;
        // The block still has 120 s to run, yet the closed text is expected: whether pairing is on
        // is decided before the block.
        QTest::newRow("closed beats a block") << with([](VLPairData &d) {
            d.on = false;
            d.blockedUntil = now.addSecs(120);
        }) << en.closed << false;
        // Remaining time is rounded up to whole minutes: 30 s gives 1 and 61 s gives 2, while
        // exactly 120 s stays at 2.
        QTest::newRow("blocked 30 s") << with([](VLPairData &d) { d.blockedUntil = now.addSecs(30); })
                                      << u"Too many wrong attempts: wait 1 min"_s << false;
        QTest::newRow("blocked 61 s") << with([](VLPairData &d) { d.blockedUntil = now.addSecs(61); })
                                      << u"Too many wrong attempts: wait 2 min"_s << false;
        QTest::newRow("blocked 120 s") << with([](VLPairData &d) { d.blockedUntil = now.addSecs(120); })
                                       << u"Too many wrong attempts: wait 2 min"_s << false;
        QTest::newRow("block beats no address") << with([](VLPairData &d) {
            d.blockedUntil = now.addSecs(600);
            d.addr.reset();
        }) << u"Too many wrong attempts: wait 10 min"_s
                                                << false;
        // A block whose end equals the current time is over. The two tries make the fall-through
        // visible, as the next matching case is then the wrong code.
        QTest::newRow("block ending now falls through") << with([](VLPairData &d) {
            d.blockedUntil = now;
            d.tries = 2;
        }) << en.wrong << false;
        QTest::newRow("past block falls through")
            << with([](VLPairData &d) { d.blockedUntil = now.addSecs(-90); }) << en.waiting << true;
        QTest::newRow("offline beats tries") << with([](VLPairData &d) {
            d.addr.reset();
            d.tries = 3;
        }) << en.noNet << false;
        QTest::newRow("wrong code") << with([](VLPairData &d) { d.tries = 1; }) << en.wrong << false;
    }
    void status()
    {
        QFETCH(std::optional<VLPairData>, data);
        QFETCH(QString, text);
        QFETCH(bool, good);
        const auto result = VLPair::status(data, VLPairText::of(u"en"_s), now);
        QCOMPARE(result.text, text);
        QCOMPARE(result.good, good);
    }

    void of_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("blocked3");
        const QString ru = u"Подключить телефон"_s;
        const QString ruBlocked = u"Много неверных попыток: подожди 3 мин"_s;
        QTest::newRow("en") << u"en"_s << u"Connect phone"_s << u"Too many wrong attempts: wait 3 min"_s;
        QTest::newRow("id") << u"id"_s << u"Hubungkan ponsel"_s << u"Terlalu banyak percobaan: tunggu 3 menit"_s;
        QTest::newRow("ru") << u"ru"_s << ru << ruBlocked;
        // Unknown languages get the Russian texts. The match is exact, so a different case or a
        // region suffix also ends up here.
        QTest::newRow("de") << u"de"_s << ru << ruBlocked;
        QTest::newRow("empty") << QString() << ru << ruBlocked;
        QTest::newRow("EN is not en") << u"EN"_s << ru << ruBlocked;
        QTest::newRow("en-US is not en") << u"en-US"_s << ru << ruBlocked;
    }
    void of()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, blocked3);
        const VLPairText text = VLPairText::of(lang);
        QCOMPARE(text.title, title);
        QCOMPARE(text.blocked(3), blocked3);
    }

    void typographyOfTheTexts()
    {
        // The escapes pin the single ellipsis character and the angle quotes below, so three dots
        // or straight quotes would fail.
        QCOMPARE(VLPairText::of(u"en"_s).core, u"Waiting for the app\u2026"_s);
        QCOMPARE(VLPairText::of(u"ru"_s).closed, u"Вход закрыт. Нажми \u00abРазрешить\u00bb"_s);
    }

    // Version 1 at level M holds 14 bytes and version 2 holds more; level L would fit 17 bytes in
    // version 1 and level Q only 11, so the sizes pin the level, and the Cyrillic rows the UTF-8 bytes.
    void qr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modules");
        QTest::newRow("14 bytes") << u"https://a.b/cd"_s << 21;
        QTest::newRow("15 bytes") << u"https://a.b/cde"_s << 25;
        QTest::newRow("7 Cyrillic letters, 14 bytes") << u"ЖЖЖЖЖЖЖ"_s << 21;
        QTest::newRow("8 Cyrillic letters, 16 bytes") << u"ЖЖЖЖЖЖЖЖ"_s << 25;
    }
    void qr()
    {
        QFETCH(QString, text);
        QFETCH(int, modules);
        const auto image = VLPair::qr(text);
        QVERIFY(image);
        // Four quiet modules on each side add 8, at 12 px per module: 21 modules give 29 * 12 =
        // 348 px, 25 give 33 * 12 = 396 px.
        const int side = (modules + 8) * 12;
        QCOMPARE(image->size(), QSize(side, side));
        // Quiet zone of four modules, then the top-left finder's dark corner module, each 12 px.
        QVERIFY(!dark(*image, 0, 0));
        // The quiet zone covers pixels 0 to 47, so this is its last pixel and 48 the first of the
        // code.
        QVERIFY(!dark(*image, 47, 47));
        QVERIFY(dark(*image, 48, 48));
        QVERIFY(dark(*image, 59, 59));
        // The finder's light ring one module in.
        QVERIFY(!dark(*image, 60, 60));
        // The right quiet zone starts at side - 48, so this is the last column of the code: 299 in
        // a 348 px image.
        QVERIFY(dark(*image, side - 49, 48)); // top-right finder
        QVERIFY(!dark(*image, side - 1, side - 1));
    }

    // The largest QR code holds 2953 bytes even at the lowest correction level, so 4000 can't fit
    // and the result must be empty.
    void qrOfTooMuchTextIsAbsent() { QVERIFY(!VLPair::qr(QString(4000, u'x'))); }
};

QTEST_GUILESS_MAIN(TestPair)
#include "tst_pair.moc"
