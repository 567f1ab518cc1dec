/*
 * Checks that a release manifest is decoded strictly and that versions are ordered by their
 * numbers. Decoding cases are made by editing one good manifest or by giving a small one in full,
 * and one value of the wrong kind makes the whole result empty. Version texts are first split into
 * integer parts; newer() then compares two versions by those parts and turns to the build when
 * they tie.
 */
#include "Velmora/core/Velmora.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The two files differ in their values, so an edit can hit one of them: "size": 2048 and "build":
// 12 occur in the second alone.
const QByteArray manifest = R"({
  "format": 1,
  "version": "2026.12",
  "built": "2026-12-17T09:00:00Z",
  "files": [
    {"id": "talvo", "app": "Тальво", "version": "1.4.2", "build": 87, "zip": "Talvo-1.4.2.zip",
     "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "size": 1048576, "open": true},
    {"id": "ardos", "app": "Ardos", "version": "3.0", "build": 12, "zip": "Ardos-3.0.zip",
     "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "size": 2048, "open": false}
  ]
})";

std::optional<VLRelease> decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Broken JSON and a document whose top is not an object both become a null value, which
    // fromJson() has to refuse.
    return VLRelease::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
}

// Replaces each occurrence of the given text. If it does not match exactly, spacing included, the
// manifest comes back unchanged and a row that expects a refusal would decode.
QByteArray edited(const QByteArray &from, const QByteArray &to)
{
    QByteArray json = manifest;
    return json.replace(from, to);
}

} // namespace

Q_DECLARE_METATYPE(QList<qint64>)

// The release manifest's strict decoding and the version order.
class TestRelease : public QObject
{
    Q_OBJECT
private slots:
    void decodesEveryField();
    void roundTrip();
    void strictDecoding_data();
    void strictDecoding();
    void parts_data();
    void parts();
    void newer_data();
    void newer();
};

void TestRelease::decodesEveryField()
{
    const std::optional<VLRelease> release = decode(manifest);
    QVERIFY(release);
    QCOMPARE(release->format, 1);
    QCOMPARE(release->version, QStringLiteral("2026.12"));
    QCOMPARE(release->built, QStringLiteral("2026-12-17T09:00:00Z"));
    QCOMPARE(release->files.size(), 2);
    // The values follow the order of File's members, so a member added or moved there has to be
    // followed here.
    const VLRelease::File expected { QStringLiteral("talvo"), QStringLiteral("Тальво"), QStringLiteral("1.4.2"), 87,
        QStringLiteral("Talvo-1.4.2.zip"),
        QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"), 1048576, true };
    QCOMPARE(release->files.at(0), expected);
    QCOMPARE(release->files.at(1).open, false);
}

void TestRelease::roundTrip()
{
    const VLRelease release = decode(manifest).value();
    const QJsonObject json = release.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical and not in the manifest's
    // order; a new key in toJson() must be entered here too.
    QCOMPARE(json.keys(),
        (QStringList {
            QStringLiteral("built"), QStringLiteral("files"), QStringLiteral("format"), QStringLiteral("version") }));
    QCOMPARE(VLRelease::fromJson(json), release);
    VLRelease reordered = release;
    std::swap(reordered.files[0], reordered.files[1]);
    // The order of the files is part of equality, even when the same two are present.
    QVERIFY(!(reordered == release));
}

void TestRelease::strictDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("as published") << manifest << true;
    QTest::newRow("unknown key ignored") << edited(R"("format": 1,)", R"("format": 1, "extra": [1],)") << true;
    // JSON has a single number type, so 2048.0 is the integer 2048, while 2048.5 and 1e30 below
    // have no 64-bit integer value.
    QTest::newRow("whole real as an integer") << edited(R"("size": 2048)", R"("size": 2048.0)") << true;
    QTest::newRow("no built") << edited(R"("built": "2026-12-17T09:00:00Z",)", "") << false;
    QTest::newRow("size as text") << edited(R"("size": 2048)", R"("size": "2048")") << false;
    QTest::newRow("size with a fraction") << edited(R"("size": 2048)", R"("size": 2048.5)") << false;
    QTest::newRow("size past 64 bits") << edited(R"("size": 2048)", R"("size": 1e30)") << false;
    // One incomplete file refuses the whole release; the complete one is not returned alone.
    QTest::newRow("no open in one file") << edited(R"(, "open": false)", "") << false;
    QTest::newRow("open as a number") << edited(R"("open": false)", R"("open": 0)") << false;
    QTest::newRow("build null") << edited(R"("build": 12)", R"("build": null)") << false;
    QTest::newRow("format as text") << edited(R"("format": 1)", R"("format": "1")") << false;
    // Empty texts are accepted, as the row with no files shows, so what fails here is the object
    // in place of the array.
    QTest::newRow("files not an array") << QByteArray(R"({"format": 1, "version": "", "built": "", "files": {}})")
                                        << false;
    QTest::newRow("a file not an object")
        << QByteArray(R"({"format": 1, "version": "", "built": "", "files": [1]})") << false;
    QTest::newRow("no files") << QByteArray(R"({"format": 1, "version": "", "built": "", "files": []})") << true;
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
}

void TestRelease::strictDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QCOMPARE(decode(json).has_value(), decodes);
}

void TestRelease::parts_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QList<qint64>>("parts");
    // The build suffix is cut off before the text is split at its dots; otherwise the dot in
    // (2a.1) two rows below would add a part.
    QTest::newRow("build in brackets") << QStringLiteral("1.4.2 (87)") << QList<qint64> { 1, 4, 2 };
    QTest::newRow("build after a plus") << QStringLiteral("1.4.2+87") << QList<qint64> { 1, 4, 2 };
    QTest::newRow("build with dots and letters") << QStringLiteral("3.0 (2a.1)") << QList<qint64> { 3, 0 };
    // An empty piece is left out, not counted as 0: three pieces give two parts.
    QTest::newRow("empty piece") << QStringLiteral("1..3") << QList<qint64> { 1, 3 };
    QTest::newRow("letters in a piece") << QStringLiteral("2.0b") << QList<qint64> { 2, 0 };
    // A piece that is not a number still holds its place as 0, so the 2 stays second.
    QTest::newRow("letters first") << QStringLiteral("x1.2") << QList<qint64> { 0, 2 };
    QTest::newRow("empty") << QString() << QList<qint64>();
    // The plus has no digit before it, so it is read as a sign and does not start a build suffix.
    QTest::newRow("signs") << QStringLiteral("+2.-1") << QList<qint64> { 2, -1 };
    // This plus follows a dot, so it is no suffix either; a sign without digits counts as 0.
    QTest::newRow("lone sign") << QStringLiteral("1.+") << QList<qint64> { 1, 0 };
    QTest::newRow("blank inside") << QStringLiteral("1. 2") << QList<qint64> { 1, 0 };
    // v+3 stays one piece and gives 0, with 1 after it. Taking the plus for a suffix would leave a
    // single 0.
    QTest::newRow("no suffix without a digit before") << QStringLiteral("v+3.1") << QList<qint64> { 0, 1 };
    QTest::newRow("largest") << QStringLiteral("9223372036854775807") << QList<qint64> { 9223372036854775807 };
    // One past the largest qint64 neither wraps nor sticks at the maximum but counts as 0.
    QTest::newRow("past 64 bits") << QStringLiteral("9223372036854775808.1") << QList<qint64> { 0, 1 };
    // The first piece is an Arabic-Indic digit, a digit to Unicode but not to this parser, so it
    // gives 0.
    QTest::newRow("other digits") << QStringLiteral("١.2") << QList<qint64> { 0, 2 };
}

void TestRelease::parts()
{
    QFETCH(QString, version);
    QFETCH(QList<qint64>, parts);
    QCOMPARE(VLVersionOrder::parts(version), parts);
}

void TestRelease::newer_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<qint64>("aBuild");
    QTest::addColumn<QString>("b");
    QTest::addColumn<qint64>("bBuild");
    QTest::addColumn<bool>("newer");
    // 10 is greater than 9 as a number, although the text 1.10 sorts before 1.9.
    QTest::newRow("numbers, not text") << QStringLiteral("1.10") << qint64(0) << QStringLiteral("1.9") << qint64(0)
                                       << true;
    QTest::newRow("and back") << QStringLiteral("1.9") << qint64(0) << QStringLiteral("1.10") << qint64(0) << false;
    // 2 is read like 2.0, so the versions tie and build 5 against 4 decides.
    QTest::newRow("missing position counts 0, build decides")
        << QStringLiteral("2.0") << qint64(5) << QStringLiteral("2") << qint64(4) << true;
    // The order is strict: with version and build both equal, neither is newer.
    QTest::newRow("equal builds") << QStringLiteral("2.0") << qint64(5) << QStringLiteral("2") << qint64(5) << false;
    QTest::newRow("itself") << QStringLiteral("1.2") << qint64(1) << QStringLiteral("1.2") << qint64(1) << false;
    // Both texts read as 1.4.2, so the builds passed in, 1 and 0, decide. The 87 and 99 in the
    // texts would give the opposite answer.
    QTest::newRow("suffix ignored") << QStringLiteral("1.4.2 (87)") << qint64(1) << QStringLiteral("1.4.2+99")
                                    << qint64(0) << true;
    // The third position compares 1 with a missing 0, so the other side's larger build does not
    // come into play.
    QTest::newRow("longer wins when the rest is equal")
        << QStringLiteral("1.2.1") << qint64(0) << QStringLiteral("1.2") << qint64(9) << true;
    QTest::newRow("version beats build") << QStringLiteral("1.2") << qint64(1) << QStringLiteral("1.1") << qint64(100)
                                         << true;
}

void TestRelease::newer()
{
    QFETCH(QString, a);
    QFETCH(qint64, aBuild);
    QFETCH(QString, b);
    QFETCH(qint64, bBuild);
    QFETCH(bool, newer);
    QCOMPARE(VLVersionOrder::newer({ a, aBuild }, { b, bBuild }), newer);
}

QTEST_GUILESS_MAIN(TestRelease)
#include "tst_release.moc"
