/*
 * Builds small throwaway folders and checks whether, and as what, VLProjectsScan recognises them.
 * The first tests cover its text reading and pattern matching; the later ones cover the probes for
 * specs, readmes, Flutter roots, native platforms, Unity and web sites. A tree is described by
 * strings: "path=text" is a file with that text, a trailing slash makes a folder, and a bare path
 * is a file. Most tests take their rows from a function of the same name ending in _data, so a new
 * case is usually just a new row. The hostile rows run the call under a five-second limit, since a
 * plain read of such a file might never end.
 */
#include "Velmora/projects/ProjectsScan.h"

#include "ProjectTree.h"
#include "support/HostileFiles.h"

#include <QStringEncoder>
#include <QTest>

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it fills the table for the slot it is named after, which then runs once a row.
class TestProjectDetection : public QObject
{
    Q_OBJECT

private slots:
    void readDecodes_data();
    void readDecodes();
    void readRefusesHostileFiles_data();
    void readRefusesHostileFiles();
    void allTakesFirstGroups();
    void specFiles();
    void specFileStoredDecomposed();
    void readmeOrder();
    void flutterRoot_data();
    void flutterRoot();
    void native_data();
    void native();
    void unityAndSite_data();
    void unityAndSite();
    void hostileProbesDoNotStall_data();
    void hostileProbesDoNotStall();
};

void TestProjectDetection::readDecodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("text");
    const QString word = QStringLiteral("Атлас");
    QTest::newRow("utf-8") << word.toUtf8() << qint64(100) << word;
    // Each of these letters takes two bytes in UTF-8, so a limit of 4 ends exactly after the
    // second one. The limit counts bytes of the file, not characters of the result.
    QTest::newRow("utf-8 capped") << word.toUtf8() << qint64(4) << QStringLiteral("Ат");
    // The encoder returns a proxy object, so the conversion to QByteArray is spelled out for the
    // row to store the column's declared type.
    QTest::newRow("utf-16 little endian with mark")
        << QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(word).operator QByteArray()
        << qint64(100) << word;
    QTest::newRow("utf-16 big endian with mark")
        << QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom).encode(word).operator QByteArray()
        << qint64(100) << word;
    // A read cut at its limit inside a letter drops the cut letter and stays UTF-8, wherever the
    // limit falls: an even number of bytes would otherwise pass for UTF-16.
    QTest::newRow("cut inside a letter") << word.toUtf8() << qint64(3) << QStringLiteral("А");
    // 2500 letters of two bytes make 5000 bytes, so both reads limited to 4000 really are cut. The
    // leading "a" shifts the letters by one: 1 + 1999 * 2 = 3999, and byte 4000 is the first half
    // of the next letter.
    const QByteArray cyrillic = QStringLiteral("ж").repeated(2500).toUtf8();
    QTest::newRow("cut at 4000 inside a letter")
        << "a" + cyrillic << qint64(4000) << QStringLiteral("a") + QStringLiteral("ж").repeated(1999);
    QTest::newRow("cut at 4000 between letters") << cyrillic << qint64(4000) << QStringLiteral("ж").repeated(2000);
    // Three bytes a letter make 21000 in all. 6666 letters fill 19998 bytes, so the limit of 20000
    // leaves two bytes of the next letter, or one when "a" comes first. Either remainder has to be
    // dropped.
    const QByteArray euro = QStringLiteral("€").repeated(7000).toUtf8();
    QTest::newRow("cut at 20000, two bytes into three") << euro << qint64(20000) << QStringLiteral("€").repeated(6666);
    QTest::newRow("cut at 20000, one byte into three")
        << "a" + euro << qint64(20000) << QStringLiteral("a") + QStringLiteral("€").repeated(6666);
    // A file that itself ends inside a letter is not cut by the read: it is no UTF-8, and an odd
    // length is no UTF-16 either.
    QTest::newRow("ends inside a letter, odd") << word.toUtf8().left(3) << qint64(100) << QString();
    // After the little endian mark comes the unit D800, half of a surrogate pair with no partner,
    // and the whole text is refused. The length is given because the bytes hold a zero, which
    // would end a plain C string.
    QTest::newRow("lone surrogate") << QByteArray("\xff\xfe\x00\xd8", 4) << qint64(100) << QString();
}

void TestProjectDetection::readDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QVERIFY(writeFile(path, bytes));
    QTEST(VLProjectsScan::read(path, limit), "text");
    // An empty path and a missing file both give no text. QString compares null and empty as
    // equal, so these lines do not tell the two apart.
    QCOMPARE(VLProjectsScan::read(QString(), limit), QString());
    QCOMPARE(VLProjectsScan::read(dir.filePath(QStringLiteral("missing")), limit), QString());
}

void TestProjectDetection::readRefusesHostileFiles_data()
{
    HostileFiles::addRows();
}

void TestProjectDetection::readRefusesHostileFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pubspec.yaml"));
    QVERIFY(HostileFiles::make(kind, path));
    // The starting value matches neither expected result, so a read that never stored its answer
    // cannot pass for one that gave an empty string.
    QString text = QStringLiteral("unset");
    QVERIFY(HostileFiles::returnsWithin(
        5000, [&] { text = VLProjectsScan::read(path, 200000); }, [&] { HostileFiles::releaseFifo(path); }));
    // A huge regular file still gives its first bytes (all zero, so UTF-8 NULs); the others nothing.
    if (kind == QLatin1String("huge file"))
        QCOMPARE(text.size(), 200000);
    else
        QCOMPARE(text, QString());
}

void TestProjectDetection::allTakesFirstGroups()
{
    // The result holds the first capture group of each match, without the key before it; the line
    // "x" matches nothing and leaves no gap in the list.
    QCOMPARE(VLProjectsScan::all(QStringLiteral("(?m)^name:\\s*(\\S+)"), QStringLiteral("name: a\nx\nname:  b\n")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // A pattern that does not compile gives an empty list instead of an error, and so does one
    // without a group, even though "x" matches twice in "xx".
    QCOMPARE(VLProjectsScan::all(QStringLiteral("(unclosed"), QStringLiteral("unclosed")), QStringList());
    QCOMPARE(VLProjectsScan::all(QStringLiteral("x"), QStringLiteral("xx")), QStringList());
}

void TestProjectDetection::specFiles()
{
    ProjectTree tree;
    // The files are created out of order, so the sorted result cannot come from creation order.
    // The lower-case name and the .txt file must be left out, while a folder with a fitting name
    // counts like a file.
    QVERIFY(tree.add({ QStringLiteral("ТЗ-1.md"), QStringLiteral("ТЗ-0.md"), QStringLiteral("тз.md"),
        QStringLiteral("ТЗ.txt"), QStringLiteral("ТЗ-папка.md/") }));
    QCOMPARE(VLProjectsScan::tzFiles(tree.dir()),
        (QStringList { QStringLiteral("ТЗ-0.md"), QStringLiteral("ТЗ-1.md"), QStringLiteral("ТЗ-папка.md") }));
    QVERIFY(VLProjectsScan::isProject(tree.dir()));
    QCOMPARE(VLProjectsScan::tzFiles(tree.path(QStringLiteral("missing"))), QStringList());
}

void TestProjectDetection::specFileStoredDecomposed()
{
    // "Й" decomposes; the file system keeps the name as it was given.
    ProjectTree tree;
    // Form D splits "Й" into "И" and a combining breve, two characters that look like one on
    // screen.
    const QString decomposed = QStringLiteral("ТЗ-Йога.md").normalized(QString::NormalizationForm_D);
    // Guards the test itself: if both forms were equal, the check below would prove nothing. The
    // name has to come back as stored, because a recomposed one might not open the file.
    QVERIFY(decomposed != QStringLiteral("ТЗ-Йога.md"));
    QVERIFY(tree.add({ decomposed }));
    QCOMPARE(VLProjectsScan::tzFiles(tree.dir()), QStringList { decomposed });
}

void TestProjectDetection::readmeOrder()
{
    ProjectTree tree;
    // The hyphenated name is created first and still loses to the one with a space, so rank
    // decides and not age. The joined name, added next, outranks both even as a folder.
    QVERIFY(tree.add({ QStringLiteral("ОТКРОЙ-МЕНЯ.md"), QStringLiteral("ОТКРОЙ МЕНЯ.md") }));
    QCOMPARE(VLProjectsScan::readme(tree.dir()), tree.path(QStringLiteral("ОТКРОЙ МЕНЯ.md")));
    QVERIFY(tree.add({ QStringLiteral("ОТКРОЙМЕНЯ.md/") }));
    QCOMPARE(VLProjectsScan::readme(tree.dir()), tree.path(QStringLiteral("ОТКРОЙМЕНЯ.md")));
    QCOMPARE(VLProjectsScan::readme(tree.path(QStringLiteral("none"))), QString());
}

void TestProjectDetection::flutterRoot_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("root"); // relative to the folder; "-" for none, "." for the folder

    // Makes the least that counts as a Flutter app in these rows: a manifest with a name and the
    // word flutter, and a platform folder beside it. The prefix must be empty or end in a slash,
    // as it is glued to the file names.
    const auto flutter = [](const QString &at, const QString &name) {
        return QStringList { at + QStringLiteral("pubspec.yaml=name: ") + name + QStringLiteral("\nflutter:\n"),
            at + QStringLiteral("ios/") };
    };
    QTest::newRow("folder itself") << "atlas" << flutter(QString(), QStringLiteral("atlas")) << ".";
    // This row and the next each take away one half of what the helper above creates, and either
    // loss means no root.
    QTest::newRow("no platform folder") << "atlas"
                                        << QStringList { QStringLiteral("pubspec.yaml=name: atlas\nflutter:\n") }
                                        << "-";
    QTest::newRow("no flutter word") << "atlas"
                                     << QStringList { QStringLiteral("pubspec.yaml=name: atlas\n"),
                                            QStringLiteral("android/") }
                                     << "-";
    // mobile/ is created first, yet app/ wins, so the order of preference belongs to the scan and
    // not to the tree.
    QTest::newRow("app before mobile") << "atlas"
                                       << (flutter(QStringLiteral("mobile/"), QStringLiteral("atlas"))
                                              + flutter(QStringLiteral("app/"), QStringLiteral("atlas")))
                                       << "app";
    // The folder is an app itself, but its manifest says "other". A subfolder whose manifest name
    // fits the folder name is preferred; when neither fits, as in the next row, the folder itself
    // stays the root.
    QTest::newRow("client named after the folder")
        << "my-game"
        << (flutter(QString(), QStringLiteral("other")) + flutter(QStringLiteral("client/"), QStringLiteral("my_game")))
        << "client";
    QTest::newRow("nothing named after the folder")
        << "my-game"
        << (flutter(QString(), QStringLiteral("other")) + flutter(QStringLiteral("client/"), QStringLiteral("else")))
        << ".";
    QTest::newRow("named root two levels down")
        << "my-game"
        << (flutter(QString(), QStringLiteral("other"))
               + flutter(QStringLiteral("src/mobile/"), QStringLiteral("mygame")))
        << "src/mobile";
    // With no app in the folder itself, a direct subfolder is accepted whatever its manifest name
    // is.
    QTest::newRow("any subfolder") << "atlas" << flutter(QStringLiteral("zeta/"), QStringLiteral("whatever")) << "zeta";
    // The manifest name fits exactly here, so only the subfolder's own name, build, can rule it
    // out.
    QTest::newRow("never searched subfolder")
        << "atlas" << flutter(QStringLiteral("build/"), QStringLiteral("atlas")) << "-";
    // As deep as src/mobile above, but here the folder has no app of its own, and no root is
    // expected.
    QTest::newRow("grandchild only") << "atlas" << flutter(QStringLiteral("src/app/"), QStringLiteral("atlas")) << "-";
    // A manifest name fits when separators differ or are missing, when it goes on after the folder
    // name, and when it is only the beginning of it. The same words in another order, as in
    // game_my below, do not fit.
    for (const char *name : { "my_game", "mygame", "my_game_mobile", "my" })
        QTest::newRow(qPrintable(QStringLiteral("my-game matches ") + QLatin1String(name)))
            << "my-game"
            << (flutter(QString(), QStringLiteral("other")) + flutter(QStringLiteral("client/"), QLatin1String(name)))
            << "client";
    QTest::newRow("my-game does not match game_my")
        << "my-game"
        << (flutter(QString(), QStringLiteral("other")) + flutter(QStringLiteral("client/"), QStringLiteral("game_my")))
        << ".";
}

void TestProjectDetection::flutterRoot()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, entries);
    QFETCH(QString, root);
    ProjectTree tree(folder);
    QVERIFY(tree.add(entries));
    // Turns the short marks of the table into full paths, which only exist once the temporary tree
    // has been made.
    const QString expected = root == QLatin1String("-") ? QString()
        : root == QLatin1String(".")                    ? tree.dir()
                                                        : tree.path(root);
    QCOMPARE(VLProjectsScan::flutterRoot(tree.dir()), expected);
}

void TestProjectDetection::native_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("platforms");
    const QStringList mac { QStringLiteral("mac") };
    QTest::newRow("main file") << QStringList { QStringLiteral("main.swift") } << mac;
    // An executable target alone does not say which system it is for; the next row adds macOS to
    // the platforms and is recognised.
    QTest::newRow("package without macOS")
        << QStringList { QStringLiteral("Package.swift=.executableTarget(name: \"x\")") } << QStringList();
    QTest::newRow("package with macOS") << QStringList {
        QStringLiteral("Package.swift=platforms: [.macOS(.v13)], .executableTarget(")
    } << mac;
    // A Swift file counts as a mac app only if the build script mentions an .app bundle:
    // "build/A.app" does, plain "swift build" in the next row does not.
    QTest::newRow("swift file and app build")
        << QStringList { QStringLiteral("App.swift"), QStringLiteral("build.sh=cp -r build/A.app") } << mac;
    QTest::newRow("swift file, no app build")
        << QStringList { QStringLiteral("App.swift"), QStringLiteral("build.sh=swift build") } << QStringList();
    QTest::newRow("make script") << QStringList { QStringLiteral("make-app.sh=open X.app") } << mac;
    QTest::newRow("mac folder sources") << QStringList { QStringLiteral("mac/Sources/") } << mac;
    QTest::newRow("iphone project") << QStringList { QStringLiteral("X.xcodeproj/project.pbxproj=SDKROOT = iphoneos;") }
                                    << QStringList { QStringLiteral("ios") };
    QTest::newRow("iphone project and gradle")
        << QStringList { QStringLiteral("ios/X.xcodeproj/project.pbxproj=SDKROOT = iphoneos;"),
               QStringLiteral("android/app/build.gradle") }
        << QStringList { QStringLiteral("ios"), QStringLiteral("android") };
    // The mac spec lies in the folder and the iOS one in a subfolder, and both are found. Lists
    // compare in order, so mac has to come before ios, just as ios comes before android above.
    QTest::newRow("mac and ios specs") << QStringList { QStringLiteral("project.yml=platform: macOS"),
        QStringLiteral("ios/project.yml=platform: iOS") }
                                       << QStringList { QStringLiteral("mac"), QStringLiteral("ios") };
    QTest::newRow("nothing") << QStringList { QStringLiteral("notes.txt") } << QStringList();
}

void TestProjectDetection::native()
{
    QFETCH(QStringList, entries);
    ProjectTree tree;
    QVERIFY(tree.add(entries));
    QTEST(VLProjectsScan::native(tree.dir()), "platforms");
}

void TestProjectDetection::unityAndSite_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("unity");
    QTest::addColumn<bool>("site");
    QTest::addColumn<bool>("project");
    QTest::newRow("unity") << QStringList { QStringLiteral("ProjectSettings/"), QStringLiteral("Assets/") } << true
                           << false << true;
    QTest::newRow("settings only") << QStringList { QStringLiteral("ProjectSettings/") } << false << false << false;
    // Without the trailing slash Assets is a file, and the Unity check needs two folders.
    QTest::newRow("assets as a file") << QStringList { QStringLiteral("ProjectSettings/"), QStringLiteral("Assets") }
                                      << false << false << false;
    QTest::newRow("public index") << QStringList { QStringLiteral("public/index.html") } << false << true << true;
    // Even a folder with this name marks a site, so the name's presence decides and its content
    // does not matter.
    QTest::newRow("wrangler folder") << QStringList { QStringLiteral("wrangler.toml/") } << false << true << true;
    QTest::newRow("next config") << QStringList { QStringLiteral("next.config.ts") } << false << true << true;
    QTest::newRow("plain folder") << QStringList { QStringLiteral("src/main.c") } << false << false << false;
}

void TestProjectDetection::unityAndSite()
{
    QFETCH(QStringList, entries);
    ProjectTree tree;
    QVERIFY(tree.add(entries));
    QTEST(VLProjectsScan::isUnity(tree.dir()), "unity");
    QTEST(VLProjectsScan::isSite(tree.dir()), "site");
    QTEST(VLProjectsScan::isProject(tree.dir()), "project");
}

void TestProjectDetection::hostileProbesDoNotStall_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("probed");
    QTest::addColumn<QStringList>("entries");
    for (const char *kind : { "fifo", "endless device" }) {
        const QString k = QLatin1String(kind);
        // Each row adds what would make the probed file matter: ios/ beside a manifest, or a Swift
        // file beside a build script. The other two files were enough by themselves in the native
        // rows.
        QTest::newRow(qPrintable(k + QStringLiteral(" manifest")))
            << k << "pubspec.yaml" << QStringList { QStringLiteral("ios/") };
        QTest::newRow(qPrintable(k + QStringLiteral(" build script")))
            << k << "build.sh" << QStringList { QStringLiteral("App.swift") };
        QTest::newRow(qPrintable(k + QStringLiteral(" package"))) << k << "Package.swift" << QStringList();
        QTest::newRow(qPrintable(k + QStringLiteral(" make script"))) << k << "make-app.sh" << QStringList();
    }
}

void TestProjectDetection::hostileProbesDoNotStall()
{
    QFETCH(QString, kind);
    QFETCH(QString, probed);
    QFETCH(QStringList, entries);
    ProjectTree tree;
    QVERIFY(tree.add(entries));
    const QString path = tree.path(probed);
    QVERIFY(HostileFiles::make(kind, path));
    // Starts as true, the wrong answer, so the last check passes only if the call ran and said
    // false.
    bool project = true;
    QVERIFY(HostileFiles::returnsWithin(
        5000, [&] { project = VLProjectsScan::isProject(tree.dir()); }, [&] { HostileFiles::releaseFifo(path); }));
    QVERIFY(!project);
}

// Starts the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectDetection)
#include "tst_projectdetection.moc"
