/*
 * Shows a VLSmartText in a window and checks the formats in its document, its selection, its
 * height and its pixels. The tests build a Host, which sets the window's scheme and lays the text
 * over the background. They show it and wait when the outcome depends on layout or on the drawn
 * scheme. Formats are looked up with formatOf by a fragment's exact text, so the expected strings
 * also pin where runs begin and end. The picture test writes into the folder that initTestCase has
 * to create first.
 */
#include "Velmora/look/Look.h"
#include "Velmora/specs/Smart.h"
#include "Velmora/specs/views/SmartText.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/SystemColors.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <memory>

// The highlighted text view: what its document holds in each scheme, that outside text stays
// text, that it is selectable, that it takes the height it needs, and pictures of it.
class TestSmartText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void colorsAndFonts_data();
    void colorsAndFonts();
    void followsScheme();
    void accentIsDesktops();
    void markupStaysText_data();
    void markupStaysText();
    void selectable();
    void heightForWidth();
    void shots_data();
    void shots();

private:
    // Set once in initTestCase, which Qt Test runs before the other slots; shots only appends file
    // names to it.
    QString m_folder;
};

namespace {

// Nine source lines, one of them empty, which is the yardstick for the wrapping check in
// heightForWidth. Like the English sample, it must hold wording drawn in the warn colour, because
// shots searches each picture for that colour.
const QString russian = QStringLiteral(u"## Итоги недели\n"
                                       u"\u2705 Сборка 1.4 выложена в TestFlight\n"
                                       u"\u26A0\uFE0F Блокер: не работает вход через **Apple ID**\n"
                                       u"НУЖНО РЕШЕНИЕ: какой порт оставить?\n"
                                       u"\n"
                                       u"- Цена хостинга 1 500 \u20BD в месяц, оплата до 12.05\n"
                                       u"- Новый токен лежит в `.env`, доступ только у тебя\n"
                                       u"  - Важно: проверено на двух машинах, ошибок нет\n"
                                       u"Жду твоё решение по дизайну");

const QString english = QStringLiteral(u"## Weekly summary\n"
                                       u"\u2705 Build 1.4 shipped to TestFlight\n"
                                       u"\u26A0\uFE0F Sign-in is blocked: the login test failed with an error\n"
                                       u"\u23F3 Waiting for your answer on the port\n"
                                       u"\n"
                                       u"- Hosting costs $ 120 a month\n"
                                       u"- \U0001F511 The API key is in `.env`\n"
                                       u"  - Everything else is **done**, see the `CHANGELOG`");

// A window of the look's background in a scheme with the text on it, padded.
struct Host {
    // Held by value, so the window dies with the Host and takes its children along. The layouts
    // parent the text view into it, so `text` is a plain pointer that must not outlive the Host.
    QWidget window;
    VLSmartText *text;

    Host(const QString &shown, double size, bool calm, bool dark, int width)
    {
        // Set before any child exists, so the widgets join a window that already carries its
        // scheme.
        VLEnvironment::setColorScheme(&window, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        auto *stack = new QStackedLayout(&window);
        // The default mode shows one widget at a time; StackAll keeps the background visible
        // behind the page.
        stack->setStackingMode(QStackedLayout::StackAll);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        text = new VLSmartText(shown, size, calm);
        column->addWidget(text);
        // Takes up the height left below the text, so a window taller than its content need not
        // stretch the view.
        column->addStretch();
        stack->addWidget(new VLBackground);
        stack->addWidget(page);
        // The background was added first and is therefore current; in StackAll mode making the
        // page current raises it above the background.
        stack->setCurrentWidget(page);
        window.resize(width, 200);
    }

    // The window as tall as its content needs at a width.
    void fit(int width) { window.resize(width, window.heightForWidth(width)); }
};

// The document's fragment that holds `piece`.
std::optional<QTextCharFormat> formatOf(const QTextDocument *doc, const QString &piece)
{
    // Walks the fragments block by block and returns the first match. A fragment is a stretch of
    // characters with one format, so a match also shows that the piece is a run of its own.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == piece)
                return it.fragment().charFormat();
        }
    }
    return std::nullopt;
}

} // namespace

void TestSmartText::initTestCase()
{
    // An unset variable and an empty one both read as an empty array here, and then the current
    // directory is used.
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    // mkpath also succeeds when the folder is already there. A failure here makes Qt Test skip the
    // test functions.
    QVERIFY(QDir().mkpath(m_folder));
}

void TestSmartText::colorsAndFonts_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("calm");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << false;
    QTest::newRow("light calm") << false << true;
    QTest::newRow("dark calm") << true << true;
}

void TestSmartText::colorsAndFonts()
{
    QFETCH(bool, dark);
    QFETCH(bool, calm);
    // The size of 11 is expected on the plain text only; the warn run is checked against the body
    // style's size instead. The price is half bold, so one colour has to span two fragments.
    Host host(QStringLiteral("Сервис не работает, цена **100 ₽**\n\u2705 Готово"), 11, calm,
        dark, 500);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // The scheme may reach the view some events after the window is exposed, so this retries
    // before colours are read.
    QTRY_COMPARE(host.text->drawnDark(), dark);
    const QTextDocument *doc = host.text->document();
    // The asterisks are gone from the document while the emoji and the line break remain.
    QCOMPARE(doc->toPlainText(),
        QStringLiteral("Сервис не работает, цена 100 ₽\n\u2705 Готово"));

    // Text without a run colour: the view's primary or calm secondary colour, in the view's font.
    const auto plain = formatOf(doc, QStringLiteral("Сервис "));
    QVERIFY(plain);
    QCOMPARE(plain->foreground().color(), calm ? VLSystemColor::secondaryLabel(dark) : VLSystemColor::label(dark));
    QCOMPARE(plain->font().pixelSize(), 11);
    QCOMPARE(plain->font().weight(), QFont::Normal);

    // Runs keep their colour in this scheme and the body style's size at their weight.
    const auto warn = formatOf(doc, QStringLiteral("не работает"));
    QVERIFY(warn);
    QCOMPARE(warn->foreground().color(), VLSmart::warnColor().resolved(dark));
    QCOMPARE(warn->font().weight(), QFont::DemiBold);
    QCOMPARE(warn->font().pixelSize(), VLKitFonts::pixels(VLKitFonts::TextStyle::Body));

    const auto price = formatOf(doc, QStringLiteral("цена"));
    QVERIFY(price);
    QCOMPARE(price->foreground().color(), VLSmart::moneyColor().resolved(dark));
    QCOMPARE(price->font().weight(), QFont::Normal);

    // Same colour as the word before it but another weight, which splits the price into two
    // fragments.
    const auto bold = formatOf(doc, QStringLiteral("100 ₽"));
    QVERIFY(bold);
    QCOMPARE(bold->foreground().color(), VLSmart::moneyColor().resolved(dark));
    QCOMPARE(bold->font().weight(), QFont::Bold);

    // Marker and word are found as one fragment, so the done colour covers both.
    const auto done = formatOf(doc, QStringLiteral("\u2705 Готово"));
    QVERIFY(done);
    QCOMPARE(done->foreground().color(), VLSmart::doneColor().resolved(dark));
}

void TestSmartText::followsScheme()
{
    Host host(QStringLiteral("ошибка сборки"), 13, false, false, 400);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Searches the document again on each call, so it gives the format held now and not one kept
    // from before the switch.
    const auto colorNow
        = [&] { return formatOf(host.text->document(), QStringLiteral("ошибка"))->foreground().color(); };
    QCOMPARE(colorNow(), VLSmart::warnColor().resolved(false));

    VLEnvironment::setColorScheme(&host.window, Look::ColorScheme::Dark);
    // Only drawnDark is retried; the colour after it is compared once. The document must therefore
    // be recoloured by the time drawnDark reports the new scheme.
    QTRY_VERIFY(host.text->drawnDark());
    QCOMPARE(colorNow(), VLSmart::warnColor().resolved(true));

    VLEnvironment::setColorScheme(&host.window, Look::ColorScheme::Light);
    QTRY_VERIFY(!host.text->drawnDark());
    QCOMPARE(colorNow(), VLSmart::warnColor().resolved(false));
}

void TestSmartText::accentIsDesktops()
{
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = QApplication::palette();
    // This window is not shown, so the accent has to follow the palette in a hidden view as well.
    Host host(QStringLiteral("## Итоги"), 13, false, false, 400);
    const auto accentNow
        = [&] { return formatOf(host.text->document(), QStringLiteral("Итоги"))->foreground().color(); };
    // QColor's equality also compares the colour spec, so the palette's colour is brought to RGB
    // first.
    QCOMPARE(accentNow(), before.color(QPalette::Highlight).toRgb());

    QPalette changed = before;
    const QColor purple(120, 40, 200);
    changed.setColor(QPalette::Highlight, purple);
    QApplication::setPalette(changed);
    QTRY_COMPARE(accentNow(), purple);
    QApplication::setPalette(before);
    QTRY_COMPARE(accentNow(), before.color(QPalette::Highlight).toRgb());
}

void TestSmartText::markupStaysText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << QStringLiteral("<b>жирный</b> <i>x</i> <img src=\"file:///etc/passwd\">");
    // Decoded, this would read `<tag> & A`, so comparing the plain text with the input catches it.
    QTest::newRow("entities") << QStringLiteral("&lt;tag&gt; &amp; &#65;");
    QTest::newRow("links and tables") << QStringLiteral("<a href=\"http://example.com\">нажми</a><table><tr><td>1");
    // If the style took effect, the pixel size would be 90 and not the 13 the test expects of each
    // fragment.
    QTest::newRow("style") << QStringLiteral("<style>body{color:red}</style><span style=\"font-size:90px\">big</span>");
}

void TestSmartText::markupStaysText()
{
    QFETCH(QString, text);
    Host host(text, 13, false, false, 400);
    const QTextDocument *doc = host.text->document();
    QCOMPARE(doc->toPlainText(), text);
    // Equal plain text alone would not rule out formatting, so each fragment is also checked for
    // images, anchors, size and weight.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QVERIFY(!format.isImageFormat());
            QVERIFY(!format.isAnchor());
            QCOMPARE(format.font().pixelSize(), 13);
            QCOMPARE(format.font().weight(), QFont::Normal);
        }
    }
    QCOMPARE(doc->rootFrame()->childFrames().size(), 0); // no table
}

void TestSmartText::selectable()
{
    Host host(QStringLiteral("Первое слово и второе"), 13, false, false, 400);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    VLSmartText *text = host.text;
    QVERIFY(text->isReadOnly());

    // A double click selects the word under it; typing changes nothing.
    const QRect first = text->cursorRect(QTextCursor(text->document()));
    // cursorRect is in viewport coordinates, so the click goes to the viewport; the 8 pixels move
    // it from the edge into the word.
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, first.center() + QPoint(8, 0));
    QTRY_COMPARE(text->textCursor().selectedText(), QStringLiteral("Первое"));
    QTest::keyClicks(text, QStringLiteral("abc"));
    QCOMPARE(text->document()->toPlainText(), QStringLiteral("Первое слово и второе"));
    QTest::keySequence(text, QKeySequence::SelectAll);
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("Первое слово и второе"));
}

void TestSmartText::heightForWidth()
{
    Host host(russian, 13, false, false, 220);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    VLSmartText *text = host.text;
    host.fit(220);

    // The whole text shows at the given width, wrapped: never cut, never scrolled.
    const auto fits = [text] {
        // The height must match what the view asks for at its real width, and the laid out
        // document must fit in the viewport; either alone could hold while text is cut off.
        return text->width() > 0 && text->height() == text->heightForWidth(text->width())
            && text->document()->size().height() <= text->viewport()->height();
    };
    QTRY_VERIFY(fits());
    const int narrow = text->height();
    const int lineHeight = QFontMetrics(text->font()).lineSpacing();
    // The sample has nine source lines, so more than twelve line heights points to wrapping. The
    // height is printed on failure.
    QVERIFY2(narrow > 12 * lineHeight, qPrintable(QString::number(narrow)));
    QCOMPARE(text->verticalScrollBar()->maximum(), 0);

    host.fit(900);
    // At 900 the view should be 900 - 32 = 868 wide; requiring more than 800 keeps the old narrow
    // layout, which also fits, from passing.
    QTRY_VERIFY(text->width() > 800 && fits());
    QVERIFY(text->height() < narrow);
}

void TestSmartText::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("calm");
    QTest::addColumn<int>("width");
    // Language, calm, scheme and narrowness form the file name, so each row needs its own
    // combination or it overwrites another row's picture.
    QTest::newRow("ru light") << "ru" << false << false << 420;
    QTest::newRow("ru dark") << "ru" << true << false << 420;
    QTest::newRow("en light") << "en" << false << false << 420;
    QTest::newRow("en dark") << "en" << true << false << 420;
    QTest::newRow("ru calm light") << "ru" << false << true << 420;
    QTest::newRow("ru calm dark") << "ru" << true << true << 420;
    QTest::newRow("ru narrow light") << "ru" << false << false << 240;
    QTest::newRow("en narrow dark") << "en" << true << false << 240;
}

void TestSmartText::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(bool, calm);
    QFETCH(int, width);
    Host host(language == u"ru" ? russian : english, 13, calm, dark, width);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    VLSmartText *text = host.text;
    host.fit(width);
    // Both the view and the window must have settled at their wanted heights, otherwise the
    // picture could show an intermediate layout.
    QTRY_VERIFY(text->height() == text->heightForWidth(text->width())
        && host.window.height() == host.window.heightForWidth(width));

    const QImage image = host.window.grab().toImage();
    // Calm Russian in dark at 420 gives `smarttext-ru-calm-dark.png`; narrow English in dark gives
    // `smarttext-en-dark-narrow.png`.
    const QString name = QStringLiteral("smarttext-%1%2-%3%4.png")
                             .arg(language, calm ? QStringLiteral("-calm") : QString(),
                                 dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                 width < 300 ? QStringLiteral("-narrow") : QString());
    QVERIFY(image.save(m_folder + u'/' + name));

    // The warn colour of this scheme is drawn somewhere in the picture.
    const QRgb warn = VLSmart::warnColor().resolved(dark).rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixel(x, y) == warn;
    }
    QVERIFY(found);
}

// Provides the QApplication that the widgets and the palette test need.
QTEST_MAIN(TestSmartText)
#include "tst_smarttext.moc"
