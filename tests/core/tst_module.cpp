/*
 * Holds the module catalogue and its JSON forms to exact facts. The rows from VLModule::all() are
 * compared field by field and looked up by id and by bundle, then each is sent through toJson and
 * fromJson and must come back equal. Decoding is also tried on a hand-written row that the test
 * data damages one key at a time, so a failure points at one rule. Module states, statuses and
 * probes get shorter checks of the same kind. The tests share no changing state, so they can run
 * in any order.
 */
#include "Velmora/core/Velmora.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {

// Text that is not valid JSON gives an empty object here and raises no error, so a caller that
// needs a real row has to check for that itself.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The smallest row that decodes: 14 keys, with port and parent left out because they are optional.
// The decoding test removes or overwrites one key of it at a time.
const char *const fullRow = R"({"id":"x","ru":"Икс","en":"X","about":"","symbol":"s","project":"p","app":"",
"exe":"","bundle":"","start":"demand","agents":[],"roles":["main"],"fold":true,"live":false})";

} // namespace

class TestModule : public QObject
{
    Q_OBJECT

private slots:
    void catalogueFacts()
    {
        // The counts, lists and positions below are tied to the catalogue's order. A module added,
        // dropped or moved means changing them together, including the at(n) checks at the end.
        const QList<VLModule> &all = VLModule::all();
        QCOMPARE(all.size(), 17);
        QStringList ids, cores, parts, notFolding, notLive, emptyApp, appless;
        QList<int> ports;
        for (const VLModule &m : all) {
            ids.append(m.id);
            if (m.start == VLModule::Start::core)
                cores.append(m.id);
            // The parent is joined to the id so that both are checked at once. A part without a
            // parent would come out as "dialto<" and fail the comparison with "dialto<lab".
            if (m.start == VLModule::Start::part)
                parts.append(m.id + "<" + m.parent.value_or(""));
            if (!m.fold)
                notFolding.append(m.id);
            if (!m.live)
                notLive.append(m.id);
            if (m.app.isEmpty())
                emptyApp.append(m.id);
            // Collected in the same pass as emptyApp, so both lists keep catalogue order.
            // Comparing them later shows the rule in both directions: app is empty exactly when
            // start is core, part or timer.
            if (m.start == VLModule::Start::core || m.start == VLModule::Start::part
                || m.start == VLModule::Start::timer)
                appless.append(m.id);
            // Modules without a port add nothing, so the expected four numbers stand in catalogue
            // order and not in numeric order.
            if (m.port)
                ports.append(*m.port);
        }
        QCOMPARE(ids,
            (QStringList { "velmora", "os", "agent", "lab", "dialto", "zeyn", "ardos", "talvo", "korvid", "korra",
                "zandor", "semmic", "studio", "pellum", "volten", "orvane", "thrifta" }));
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 17);
        QCOMPARE(cores, QStringList { "velmora" });
        QCOMPARE(parts, QStringList { "dialto<lab" });
        QCOMPARE(notFolding, (QStringList { "os", "volten" }));
        QCOMPARE(notLive, (QStringList { "lab", "zeyn" }));
        QCOMPARE(ports, (QList<int> { 4747, 4949, 4791, 4766 }));
        QCOMPARE(emptyApp, appless);
        QCOMPARE(all.at(1).ru, QStringLiteral("Вельмора Орлина"));
        QCOMPARE(all.at(2).about, QStringLiteral("Защищённые папки для всех программ — один доступ"));
        QCOMPARE(all.at(3).agents, (QStringList { "app.orlin.lab.server", "app.orlin.vigilo" }));
        QCOMPARE(all.at(3).roles, QStringList { "main" });
        QCOMPARE(all.at(6).exe, QStringLiteral("ardos_bar"));
        QCOMPARE(all.at(16).agents, QStringList { "app.orlin.thrifta-stats" });
    }

    void find_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("byId");
        QTest::addColumn<QString>("byBundle");
        // An empty bundle text must find nothing, even if some row has an empty bundle. Such a hit
        // would return that row's id, which is not empty, and the test would fail.
        QTest::newRow("empty texts") << ""
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("os") << "os"
                            << "app.orlin.os"
                            << "os"
                            << "os";
        QTest::newRow("case matters") << "OS"
                                      << "APP.ORLIN.OS"
                                      << ""
                                      << "";
        QTest::newRow("agent label is no bundle") << "agent"
                                                  << "app.orlin.agent"
                                                  << "agent"
                                                  << "";
        QTest::newRow("semmic") << "semmic"
                                << "app.semmic"
                                << "semmic"
                                << "semmic";
        QTest::newRow("unknown") << "nobody"
                                 << "app.orlin.nobody"
                                 << ""
                                 << "";
    }

    void find()
    {
        QFETCH(QString, id);
        QFETCH(QString, bundle);
        QFETCH(QString, byId);
        QFETCH(QString, byBundle);
        // A miss becomes a blank module with an empty id. One text column can therefore describe
        // both a hit and a miss, since no catalogue id is empty.
        QCOMPARE(VLModule::find(id).value_or(VLModule {}).id, byId);
        QCOMPARE(VLModule::findBundle(bundle).value_or(VLModule {}).id, byBundle);
    }

    void everyRowSurvivesCoding()
    {
        // The decoded optional is compared with a filled one, so a row that fails to decode is
        // caught as well as one that comes back changed.
        for (const VLModule &m : VLModule::all())
            QCOMPARE(VLModule::fromJson(m.toJson()), std::optional<VLModule>(m));
    }

    void dialtoWritesParentWithoutPort()
    {
        const QJsonObject dialto = VLModule::find("dialto")->toJson();
        QCOMPARE(dialto.value("parent").toString(), QStringLiteral("lab"));
        QVERIFY(!dialto.contains("port"));
        QCOMPARE(dialto.value("start").toString(), QStringLiteral("part"));
        // The 14 keys of a plain row plus parent make 15. An absent port is thus left out of the
        // object and not written as null.
        QCOMPARE(dialto.size(), 15);
    }

    void decoding_data()
    {
        // Each row describes one edit of fullRow: a key to remove, or a key to set to a value. An
        // empty name means that the step is skipped.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("no port, no parent") << ""
                                            << "" << QJsonValue() << true;
        // For port and parent, null means the same as a missing key. The null bundle further down
        // is refused, because bundle is a required text.
        QTest::newRow("null port") << ""
                                   << "port" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("null parent") << ""
                                     << "parent" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("whole port") << ""
                                    << "port" << QJsonValue(4747) << true;
        // JSON numbers are doubles, so a port has to be checked for being whole: 4747 passes,
        // while 47.5 is refused and not rounded to 47.
        QTest::newRow("fraction port") << ""
                                       << "port" << QJsonValue(47.5) << false;
        QTest::newRow("text port") << ""
                                   << "port" << QJsonValue("4747") << false;
        QTest::newRow("no live") << "live"
                                 << "" << QJsonValue() << false;
        QTest::newRow("no about") << "about"
                                  << "" << QJsonValue() << false;
        QTest::newRow("unknown start") << ""
                                       << "start" << QJsonValue("daemon") << false;
        QTest::newRow("start in capitals") << ""
                                           << "start" << QJsonValue("Core") << false;
        QTest::newRow("fold as number") << ""
                                        << "fold" << QJsonValue(1) << false;
        // One element of the wrong type spoils the whole row; the list is not shortened to the
        // texts that fit.
        QTest::newRow("agents with a number") << ""
                                              << "agents" << QJsonValue(QJsonArray { "a", 1 }) << false;
        QTest::newRow("null bundle") << ""
                                     << "bundle" << QJsonValue(QJsonValue::Null) << false;
    }

    void decoding()
    {
        QFETCH(QString, remove);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QJsonObject row = parse(fullRow);
        // If fullRow itself stopped parsing, the row would be empty and every case that expects a
        // refusal would pass for the wrong reason.
        QVERIFY(!row.isEmpty());
        if (!remove.isEmpty())
            row.remove(remove);
        if (!key.isEmpty())
            row.insert(key, value);
        const auto module = VLModule::fromJson(row);
        QCOMPARE(bool(module), decodes);
        // Reached only by the untouched row, whose absent port and parent must decode to no value
        // rather than to 0 or an empty text.
        if (module && key.isEmpty()) {
            QCOMPARE(module->port, std::nullopt);
            QCOMPARE(module->parent, std::nullopt);
            QCOMPARE(module->start, VLModule::Start::demand);
            QVERIFY(!module->live);
        }
        // A row wrapped in an array is refused even when the row alone would decode, since only an
        // object counts as a module.
        QVERIFY(!VLModule::fromJson(QJsonArray { row }));
    }

    void stateRawTexts()
    {
        const QStringList raws { "ok", "waiting", "idle", "off", "elsewhere", "missing", "failed" };
        // Going from text to state and back pins the exact spelling of each state, which is what
        // the JSON of a status carries.
        for (const QString &raw : raws)
            QCOMPARE(rawValue(*moduleStateFromRaw(raw)), raw);
        QCOMPARE(moduleStateFromRaw("OK"), std::nullopt);
        QCOMPARE(moduleStateFromRaw(""), std::nullopt);
    }

    void statusCoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("complete") << QByteArray(R"({"id":"lab","state":"failed","detail":"нет","version":"1.2"})")
                                  << true;
        QTest::newRow("empty version") << QByteArray(R"({"id":"lab","state":"ok","detail":"","version":""})") << true;
        // The version may be empty but not missing, so a writer with no version to tell must still
        // write the key.
        QTest::newRow("no version") << QByteArray(R"({"id":"lab","state":"ok","detail":""})") << false;
        QTest::newRow("state in capitals")
            << QByteArray(R"({"id":"lab","state":"OK","detail":"","version":""})") << false;
        QTest::newRow("version as number")
            << QByteArray(R"({"id":"lab","state":"ok","detail":"","version":1})") << false;
    }

    void statusCoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto status = VLModuleStatus::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(bool(status), decodes);
        if (status) {
            QCOMPARE(VLModuleStatus::fromJson(status->toJson()), status);
            // QJsonObject keeps its keys sorted, which is why the expected names are alphabetical
            // and not in the order of the fields.
            QCOMPARE(status->toJson().keys(), (QStringList { "detail", "id", "state", "version" }));
        }
    }

    void probeEqualityIsOrdered()
    {
        // Lists in a probe compare by position, so "y", "x" differs from "x", "y". Code that fills
        // a probe has to keep a steady order, or an unchanged module will look changed.
        const VLModuleProbe a { true, false, {}, { "x", "y" }, true, false };
        VLModuleProbe b = a;
        QCOMPARE(a, b);
        b.agentsAbsent = { "y", "x" };
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(TestModule)
#include "tst_module.moc"
