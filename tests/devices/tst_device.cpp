/*
 * Checks the small value types for install targets: a device with its kind, an install job and a
 * readiness entry. The rows tie each kind to its raw name, icon and type name, and pin down which
 * differences make two devices unequal. The tests share no state; each builds its own values.
 */
#include "Velmora/devices/Device.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void kindFromRaw_data();
    void kindFromRaw();
    void iconAndTypeName_data();
    void iconAndTypeName();
    void deviceEquality_data();
    void deviceEquality();
    void jobs();
};

void TestDevice::kindFromRaw_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<VLDevice::Kind>>("kind");
    QTest::newRow("mac") << u"mac"_s << std::optional(VLDevice::Kind::mac);
    QTest::newRow("iphone") << u"iphone"_s << std::optional(VLDevice::Kind::iphone);
    QTest::newRow("android") << u"android"_s << std::optional(VLDevice::Kind::android);
    // Raw names match by exact case, so the display spellings "Mac" and "iPhone" give no kind.
    QTest::newRow("Mac") << u"Mac"_s << std::optional<VLDevice::Kind>();
    QTest::newRow("iPhone") << u"iPhone"_s << std::optional<VLDevice::Kind>();
    // The word "ios" is not a raw kind here, although VLElsewhere::parseKnown reads entries that
    // carry it as iphone.
    QTest::newRow("ios") << u"ios"_s << std::optional<VLDevice::Kind>();
    QTest::newRow("empty") << QString() << std::optional<VLDevice::Kind>();
}

void TestDevice::kindFromRaw()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<VLDevice::Kind>, kind);
    QCOMPARE(VLDevice::kindFromRaw(raw), kind);
    // A recognised name must survive the way back unchanged; without a kind there is nothing to
    // convert.
    if (kind)
        QCOMPARE(VLDevice::raw(*kind), raw);
}

void TestDevice::iconAndTypeName_data()
{
    QTest::addColumn<VLDevice::Kind>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("typeName");
    QTest::newRow("mac") << VLDevice::Kind::mac << u"💻"_s << u"Мак"_s;
    QTest::newRow("iphone") << VLDevice::Kind::iphone << u"🍎"_s << u"iPhone"_s;
    QTest::newRow("android") << VLDevice::Kind::android << u"🤖"_s << u"Android"_s;
}

void TestDevice::iconAndTypeName()
{
    QFETCH(VLDevice::Kind, kind);
    QFETCH(QString, icon);
    QFETCH(QString, typeName);
    // The braces hold id, name, kind, online and detail, in that order.
    const VLDevice device { u"x"_s, u"X"_s, kind, true, {} };
    QCOMPARE(device.icon(), icon);
    QCOMPARE(device.typeName(), typeName);
}

void TestDevice::deviceEquality_data()
{
    QTest::addColumn<VLDevice>("other");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << VLDevice { u"a"_s, u"Ёлка"_s, VLDevice::Kind::iphone, true, u"iOS"_s } << true;
    // The name is spelled with Е and a combining diaeresis, canonically the same as Ё, so names
    // compare by meaning and not by code units.
    QTest::newRow("decomposed name is the same")
        << VLDevice { u"a"_s, u"Е\u0308лка"_s, VLDevice::Kind::iphone, true, u"iOS"_s } << true;
    QTest::newRow("online differs") << VLDevice { u"a"_s, u"Ёлка"_s, VLDevice::Kind::iphone, false, u"iOS"_s } << false;
    QTest::newRow("detail differs") << VLDevice { u"a"_s, u"Ёлка"_s, VLDevice::Kind::iphone, true, u"iOS 2"_s }
                                    << false;
    QTest::newRow("kind differs") << VLDevice { u"a"_s, u"Ёлка"_s, VLDevice::Kind::android, true, u"iOS"_s } << false;
    QTest::newRow("id differs") << VLDevice { u"b"_s, u"Ёлка"_s, VLDevice::Kind::iphone, true, u"iOS"_s } << false;
}

void TestDevice::deviceEquality()
{
    QFETCH(VLDevice, other);
    QFETCH(bool, equal);
    // Each "differs" row changes one field of this device, so a field dropped from the comparison
    // fails exactly its own row.
    const VLDevice device { u"a"_s, u"Ёлка"_s, VLDevice::Kind::iphone, true, u"iOS"_s };
    QCOMPARE(device == other, equal);
}

void TestDevice::jobs()
{
    // A job made without arguments already counts as running, with no lines and no result.
    const VLInstallJob fresh;
    QCOMPARE(fresh.state, VLInstallJob::State::running);
    QVERIFY(fresh.lines.isEmpty());
    QVERIFY(fresh.result.isEmpty());
    // The order of the lines is part of equality: the same two lines swapped make another job.
    QVERIFY((VLInstallJob { VLInstallJob::State::running, { "a", "b" }, {} })
        != (VLInstallJob { VLInstallJob::State::running, { "b", "a" }, {} }));
    // The last flag defaults to false, so leaving it out equals writing false.
    QVERIFY((VLReady { u"t"_s, true }) == (VLReady { u"t"_s, true, false }));
    QVERIFY((VLReady { u"t"_s, true }) != (VLReady { u"t"_s, true, true }));
    // Putting a kind in a set needs its hash; the repeated mac collapses, so three entries give a
    // size of 2.
    const QSet<VLDevice::Kind> kinds { VLDevice::Kind::mac, VLDevice::Kind::mac, VLDevice::Kind::android };
    QCOMPARE(kinds.size(), 2);
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
