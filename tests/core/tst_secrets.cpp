#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/Secrets.h"

#include <QTest>

namespace {

QString run(QChar c, int count)
{
    return QString(count, c);
}

// 20, 30 and 35 characters drawn from every class a key may hold.
const QString keyChars20 = QStringLiteral("aZ09_-bY18cX27dW36eV");
const QString alnum30 = QStringLiteral("abcdefghijKLMNOPQRST0123456789");
const QString telegram35 = QStringLiteral("AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw_");

} // namespace

class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    void everyPatternCompiles()
    {
        const QStringList patterns = VLHub::secretPatterns();
        QCOMPARE(patterns.size(), 9);
        for (const QString &pattern : patterns) {
            const IcuRegex regex(pattern);
            QVERIFY2(regex.isValid(), qPrintable(pattern + QStringLiteral(": ") + regex.errorString()));
        }
    }

    void forms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("secret");

        // 1: OpenAI secret keys.
        QTest::newRow("openai") << QStringLiteral("key sk-") + keyChars20 << true;
        QTest::newRow("openai longer") << QStringLiteral("sk-proj-") + alnum30 << true;
        QTest::newRow("openai 19") << QStringLiteral("sk-") + keyChars20.left(19) << false;
        QTest::newRow("openai upper prefix") << QStringLiteral("SK-") + keyChars20 << false;

        // 2: Google API keys.
        QTest::newRow("google") << QStringLiteral("AIza") + alnum30 << true;
        QTest::newRow("google 29") << QStringLiteral("AIza") + alnum30.left(29) << false;
        QTest::newRow("google lower prefix") << QStringLiteral("aiza") + alnum30 << false;

        // 3: GitHub classic tokens, each of the five kinds.
        for (const QChar kind : QStringLiteral("pousr"))
            QTest::addRow("github gh%c_", kind.toLatin1()) << QStringLiteral("gh") + kind + u'_' + alnum30 << true;
        QTest::newRow("github other kind") << QStringLiteral("ghx_") + alnum30 << false;
        QTest::newRow("github 29") << QStringLiteral("ghp_") + alnum30.left(29) << false;
        QTest::newRow("github underscore breaks run") << QStringLiteral("ghp_abcdefghij_") + alnum30.left(20) << false;

        // 4: GitHub fine-grained tokens.
        QTest::newRow("github pat") << QStringLiteral("github_pat_11ABCDEFG0_") + alnum30 << true;
        QTest::newRow("github pat 29") << QStringLiteral("github_pat_") + alnum30.left(29) << false;

        // 5: private-key blocks of any type, whatever follows.
        QTest::newRow("pem plain") << QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIIE") << true;
        QTest::newRow("pem rsa") << QStringLiteral("-----BEGIN RSA PRIVATE KEY-----") << true;
        QTest::newRow("pem openssh") << QStringLiteral("x -----BEGIN OPENSSH PRIVATE KEY") << true;
        QTest::newRow("pem encrypted") << QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----") << true;
        QTest::newRow("pem public") << QStringLiteral("-----BEGIN PUBLIC KEY-----") << false;
        QTest::newRow("pem certificate") << QStringLiteral("-----BEGIN CERTIFICATE-----") << false;
        QTest::newRow("pem lower case") << QStringLiteral("-----begin rsa private key-----") << false;

        // 6: the suite's own keys.
        QTest::newRow("suite key") << QString::fromUtf16(VLHub::suiteKeyPrefix) + keyChars20 << true;
        QTest::newRow("suite key 19") << QString::fromUtf16(VLHub::suiteKeyPrefix) + keyChars20.left(19) << false;
        QTest::newRow("suite prefix without dot") << QStringLiteral("orlin-v1_") + keyChars20 << false;

        // 7: Slack bot and user tokens.
        QTest::newRow("slack bot") << QStringLiteral("xoxb-1234-5678-") + alnum30.left(10) << true;
        QTest::newRow("slack user") << QStringLiteral("xoxp-") + alnum30 << true;
        QTest::newRow("slack app kind") << QStringLiteral("xoxa-") + alnum30 << false;
        QTest::newRow("slack underscore breaks run") << QStringLiteral("xoxb-abcdefghij_klmnopqrst") << false;

        // 8: Telegram bot tokens: exact length, word boundaries on both sides.
        QTest::newRow("telegram 8 digits") << QStringLiteral("12345678:") + telegram35 << true;
        QTest::newRow("telegram 10 digits") << QStringLiteral("bot 1234567890:") + telegram35 + u'.' << true;
        QTest::newRow("telegram 7 digits") << QStringLiteral("1234567:") + telegram35 << false;
        QTest::newRow("telegram 11 digits") << QStringLiteral("12345678901:") + telegram35 << false;
        QTest::newRow("telegram 34") << QStringLiteral("12345678:") + telegram35.left(34) << false;
        QTest::newRow("telegram 36") << QStringLiteral("12345678:") + telegram35 + u'x' << false;
        QTest::newRow("telegram glued to a letter") << QStringLiteral("x12345678:") + telegram35 << false;
        // ICU's boundary knows Cyrillic letters as word characters.
        QTest::newRow("telegram glued to cyrillic") << QStringLiteral("ключ12345678:") + telegram35 << false;

        // 9: assignments, in any letter case, of whole words.
        QTest::newRow("password 16") << QStringLiteral("password = ") + run(u'a', 16) << true;
        QTest::newRow("password 15") << QStringLiteral("password = ") + run(u'a', 15) << false;
        QTest::newRow("PASSWORD colon") << QStringLiteral("PASSWORD:") + run(u'a', 16) << true;
        QTest::newRow("glued word") << QStringLiteral("mypassword=") + run(u'a', 16) << false;
        QTest::newRow("glued to cyrillic") << QStringLiteral("мойpassword=") + run(u'a', 16) << false;
        QTest::newRow("double quoted") << QStringLiteral("secret: \"") + run(u'x', 16) + u'"' << true;
        QTest::newRow("single quoted") << QStringLiteral("Token='") + run(u'x', 16) + u'\'' << true;
        QTest::newRow("space in value") << QStringLiteral("passwd = abcdefgh ijklmnop") << false;
        QTest::newRow("value characters") << QStringLiteral("token=ab/cd+ef_gh-ij/kl") << true;
        QTest::newRow("apikey") << QStringLiteral("apikey=") + run(u'k', 16) << true;
        QTest::newRow("api_key") << QStringLiteral("API_KEY = ") + run(u'k', 16) << true;
        QTest::newRow("api-key") << QStringLiteral("x-api-key: ") + run(u'k', 16) << true;
        QTest::newRow("api key with a space") << QStringLiteral("api key = ") + run(u'k', 16) << false;
        QTest::newRow("api two dashes") << QStringLiteral("api--key = ") + run(u'k', 16) << false;
        QTest::newRow("no assignment sign") << QStringLiteral("password ") + run(u'a', 16) << false;
        QTest::newRow("word with more letters") << QStringLiteral("passwords = ") + run(u'a', 16) << false;

        // Ordinary texts.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("prose") << QStringLiteral("Мы храним пароль в связке ключей, а не в заметках.") << false;
        QTest::newRow("url") << QStringLiteral("https://github.com/orlin/velmora/blob/main/README.md") << false;
        QTest::newRow("path") << QStringLiteral("/Users/me/Library/Application Support/Velmora/hub/records.jsonl")
                              << false;
        QTest::newRow("time") << QStringLiteral("Встреча в 12:30, токен не нужен") << false;
    }

    void forms()
    {
        QFETCH(QString, text);
        QFETCH(bool, secret);
        QCOMPARE(VLHub::looksSecret(text), secret);
    }

    void onlyTheAssignmentIgnoresCase()
    {
        QVERIFY(VLHub::looksSecret(QStringLiteral("PassWord = ") + run(u'a', 16)));
        QVERIFY(!VLHub::looksSecret(QStringLiteral("GHP_") + alnum30));
        QVERIFY(!VLHub::looksSecret(QStringLiteral("XOXB-") + alnum30));
        QVERIFY(!VLHub::looksSecret(QStringLiteral("Github_Pat_") + alnum30));
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
