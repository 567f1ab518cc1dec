/*
 * Checks how long-running work is reported and limited: status and error texts in English and
 * Russian, the levels reached as time passes, and jobs run under a time limit. The text tests are
 * table-driven, with a _data method feeding rows to the method of the same name, while the run
 * tests start real jobs and follow their futures. The language choice is process-wide state, so
 * init sets it to English and cleanup undoes overrides around each row. The run tests measure real
 * time, with bounds wide enough for a slow machine yet tight enough to tell a stopped job from one
 * that ran to its end.
 */
#include "Velmora/core/Busy.h"
#include "Velmora/core/Strings.h"
#include "platform/PreferredLanguages.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <stdexcept>

// Makes the pointer type known to Qt's meta-type system, so that message_data can have a column of
// it and message can fetch it.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace std::chrono_literals;

class TestBusy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void russianFlag_data();
    void russianFlag();
    void level_data();
    void level();
    void text();
    void fmtDur_data();
    void fmtDur();
    void timeoutText_data();
    void timeoutText();
    void message_data();
    void message();
    void replyCodes_data();
    void replyCodes();

    void runGivesTheValue();
    void runTimesOutAndStopsTheJob();
    void runPassesTheJobsError();
    void runWaitsForAJobThatIgnoresTheStop();
    void runLimitBelowOneMillisecond_data();
    void runLimitBelowOneMillisecond();
    void runWithoutAUsableLimit();
    void runCalledOffStopsTheJob();
    void runVoidJob();
};

namespace {

// The exception is copied by its static type E, so pass the concrete object: through a base
// reference the copy would be sliced and message would see the wrong type.
template<typename E> std::exception_ptr error(const E &e)
{
    return std::make_exception_ptr(e);
}

// Waits on the stop token for at most `limit`; true when asked to stop.
bool sleepUnlessStopped(std::stop_token token, std::chrono::milliseconds limit)
{
    // The mutex is local and guards nothing; it is here because a condition variable can't wait
    // without a lock.
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    // The predicate is constantly false and nobody notifies, so the wait ends by a stop or by the
    // limit. In both cases wait_for returns the predicate's value, false, which is why the token
    // itself has to be asked for the answer.
    return wake.wait_for(held, token, limit, [] { return false; }) || token.stop_requested();
}

// Lets the run end without blocking this thread: the future's own watcher reports the end.
template<typename T> bool finishes(const QFuture<T> &future, int timeoutMs)
{
    QFutureWatcher<T> watcher;
    // The spy is attached before setFuture, so that the end of a future that is already finished
    // can't slip by unseen.
    QSignalSpy finished(&watcher, &QFutureWatcher<T>::finished);
    watcher.setFuture(future);
    // wait() looks for a further signal, so one that has already been counted must be checked
    // first or the call would sit out the whole timeout.
    return finished.count() > 0 || finished.wait(timeoutMs);
}

// Gives the exception a future ended with, or null when it ended well. It blocks until the end, so
// the tests call it after finishes. The result is read and not taken out, which lets a test ask
// the same future twice.
template<typename T> std::exception_ptr errorOf(QFuture<T> &future)
{
    try {
        // A stored exception is rethrown here already; result() exists for non-void futures alone,
        // hence the compile-time branch.
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

// Runs before every test and every data row, so each starts in English and a test that switches to
// Russian need not switch back.
void TestBusy::init()
{
    VLBusy::setRussian(false);
}

// Runs after a failed row too, so a language list or flag left by russianFlag doesn't leak into
// the next one.
void TestBusy::cleanup()
{
    PreferredLanguages::setForTesting(std::nullopt);
    VLBusy::resetRussianForTesting();
    VL::resetForTesting();
}

void TestBusy::texts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");
    QTest::newRow("working") << "working"
                             << "работаю"
                             << "working";
    QTest::newRow("slow") << "slow"
                          << "долго…"
                          << "taking long…";
    QTest::newRow("stuck") << "stuck"
                           << "похоже, зависло"
                           << "looks stuck";
    QTest::newRow("retry") << "retry"
                           << "Повторить"
                           << "Retry";
    QTest::newRow("cancel") << "cancel"
                            << "Отмена"
                            << "Cancel";
    QTest::newRow("offline") << "offline"
                             << "Нет интернета"
                             << "No internet";
    QTest::newRow("timeout") << "timeout"
                             << "Сервер не ответил"
                             << "Server did not answer";
    QTest::newRow("in") << "in"
                        << "за"
                        << "in";
    QTest::newRow("host") << "host"
                          << "Сервер недоступен"
                          << "Server unreachable";
    QTest::newRow("cancelled") << "cancelled"
                               << "Отменено"
                               << "Cancelled";
    QTest::newRow("error") << "error"
                           << "Ошибка"
                           << "Error";
    QTest::newRow("sec") << "sec"
                         << "с"
                         << "s";
    // A key without a text comes back as it is, in both languages.
    QTest::newRow("unknown key") << "nope"
                                 << "nope"
                                 << "nope";
}

void TestBusy::texts()
{
    QFETCH(QString, key);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    // Russian first and then English within one row shows that the flag is read at each call and
    // no text is kept from the earlier one.
    VLBusy::setRussian(true);
    QCOMPARE(VLBusy::t(key), ru);
    VLBusy::setRussian(false);
    QCOMPARE(VLBusy::t(key), en);
}

void TestBusy::russianFlag_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("russian");
    QTest::newRow("ru first") << QStringList { "ru-RU", "en-US" } << true;
    // The first entry decides: Russian in second place doesn't count.
    QTest::newRow("en first") << QStringList { "en-GB", "ru-RU" } << false;
    // With no languages at all the answer is Russian, not English.
    QTest::newRow("none") << QStringList {} << true;
    QTest::newRow("indonesian") << QStringList { "id-ID" } << false;
}

void TestBusy::russianFlag()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, russian);
    // init has already set the flag to English. Unless that is forgotten here, the list below
    // would have no say in the first read.
    VLBusy::resetRussianForTesting();
    PreferredLanguages::setForTesting(languages);
    QCOMPARE(VLBusy::russian(), russian);
    // Fixed on first use: neither the interface language nor a later list changes it.
    VL::setLanguage(russian ? QStringLiteral("en") : QStringLiteral("ru"));
    // The list is now the opposite of the row's, so a flag worked out afresh would flip and fail
    // the next comparison.
    PreferredLanguages::setForTesting(QStringList { russian ? "en-US" : "ru-RU" });
    QCOMPARE(VLBusy::russian(), russian);
    QCOMPARE(VLBusy::t("working"), russian ? QStringLiteral("работаю") : QStringLiteral("working"));
}

void TestBusy::level_data()
{
    QTest::addColumn<bool>("ai");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("level"); // empty: none
    // Both limits belong to the higher level: under ui, 7900 ms has none, 8000 is slow and 60000
    // is stuck; under ai the same steps come at 20000 and 120000.
    QTest::newRow("ui 0") << false << 0 << "";
    QTest::newRow("ui 7.9") << false << 7900 << "";
    QTest::newRow("ui 8 is slow") << false << 8000 << "slow";
    QTest::newRow("ui 59.9") << false << 59900 << "slow";
    QTest::newRow("ui 60 is stuck") << false << 60000 << "stuck";
    QTest::newRow("ui an hour") << false << 3600000 << "stuck";
    // A start later than now, as after the clock is set back, counts as no level.
    QTest::newRow("ui in the future") << false << -5000 << "";
    QTest::newRow("ai 19.9") << true << 19900 << "";
    QTest::newRow("ai 20") << true << 20000 << "slow";
    QTest::newRow("ai 119") << true << 119000 << "slow";
    QTest::newRow("ai 120") << true << 120000 << "stuck";
}

void TestBusy::level()
{
    QFETCH(bool, ai);
    QFETCH(int, elapsedMs);
    QFETCH(QString, level);
    // A fixed start keeps the test off the real clock; the elapsed time comes from the row alone.
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const auto got = VLBusy::level(since, since.addMSecs(elapsedMs), ai ? VLBusy::ai : VLBusy::ui);
    // No level is compared as an empty string, which is how the rows write it.
    QCOMPARE(got.value_or(QString()), level);
}

void TestBusy::text()
{
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // Part seconds are dropped, so 3500 ms reads 3 s.
    QCOMPARE(VLBusy::text(since, since.addMSecs(3500), VLBusy::ui), QStringLiteral("working · 3 s"));
    QCOMPARE(VLBusy::text(since, since.addSecs(12), VLBusy::ui), QStringLiteral("taking long… · 12 s"));
    QCOMPARE(VLBusy::text(since, since.addSecs(65), VLBusy::ui), QStringLiteral("looks stuck · 1:05"));
    // The same 65 s are stuck under ui, whose limit is 60, but still slow under ai, which waits
    // until 120.
    QCOMPARE(VLBusy::text(since, since.addSecs(65), VLBusy::ai), QStringLiteral("taking long… · 1:05"));
    VLBusy::setRussian(true);
    QCOMPARE(VLBusy::text(since, since.addSecs(65), VLBusy::ui), QStringLiteral("похоже, зависло · 1:05"));
    QCOMPARE(VLBusy::text(since, since.addSecs(7), VLBusy::ui), QStringLiteral("работаю · 7 с"));
}

void TestBusy::fmtDur_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("ru");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("negative") << -3.0 << "0 s"
                              << "0 с";
    QTest::newRow("zero") << 0.0 << "0 s"
                          << "0 с";
    QTest::newRow("7") << 7.0 << "7 s"
                       << "7 с";
    // Cut, not rounded: rounding 59.9 would give 1:00.
    QTest::newRow("fraction dropped") << 59.9 << "59 s"
                                      << "59 с";
    QTest::newRow("a minute") << 60.0 << "1:00"
                              << "1:00";
    QTest::newRow("75") << 75.0 << "1:15"
                        << "1:15";
    QTest::newRow("3599") << 3599.0 << "59:59"
                          << "59:59";
    // From 3600 s an hours part appears and the minutes are padded to two digits: 3725 is 1 h, 2
    // min and 5 s, so 1:02:05.
    QTest::newRow("an hour") << 3600.0 << "1:00:00"
                             << "1:00:00";
    QTest::newRow("3725") << 3725.0 << "1:02:05"
                          << "1:02:05";
    // Hours run on and don't turn into days: 360000 / 3600 = 100.
    QTest::newRow("a hundred hours") << 360000.0 << "100:00:00"
                                     << "100:00:00";
    // Numbers that a plain conversion to an integer would make undefined.
    QTest::newRow("NaN") << std::nan("") << "0 s"
                         << "0 с";
    QTest::newRow("minus infinity") << -inf << "0 s"
                                    << "0 с";
    // Huge values stop at a ceiling: 2500000000000000 hours times 3600 is 9e18 seconds, just under
    // the largest signed 64-bit number, about 9.22e18. Infinity and 1e300 both end there.
    QTest::newRow("infinity") << inf << "2500000000000000:00:00"
                              << "2500000000000000:00:00";
    QTest::newRow("1e300") << 1e300 << "2500000000000000:00:00"
                           << "2500000000000000:00:00";
}

void TestBusy::fmtDur()
{
    QFETCH(double, seconds);
    QFETCH(QString, en);
    QFETCH(QString, ru);
    QCOMPARE(VLBusy::fmtDur(seconds), en);
    VLBusy::setRussian(true);
    QCOMPARE(VLBusy::fmtDur(seconds), ru);
}

void TestBusy::timeoutText_data()
{
    QTest::addColumn<std::optional<double>>("seconds");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("ru");
    // A limit that is absent, zero, negative or not a number is left out of the sentence; a
    // positive one is added in the fmtDur format, so 90 becomes 1:30.
    QTest::newRow("absent") << std::optional<double>() << "Server did not answer"
                            << "Сервер не ответил";
    QTest::newRow("zero") << std::optional<double>(0) << "Server did not answer"
                          << "Сервер не ответил";
    QTest::newRow("negative") << std::optional<double>(-1) << "Server did not answer"
                              << "Сервер не ответил";
    QTest::newRow("NaN") << std::optional<double>(std::nan("")) << "Server did not answer"
                         << "Сервер не ответил";
    QTest::newRow("8") << std::optional<double>(8) << "Server did not answer in 8 s"
                       << "Сервер не ответил за 8 с";
    QTest::newRow("90") << std::optional<double>(90) << "Server did not answer in 1:30"
                        << "Сервер не ответил за 1:30";
}

void TestBusy::timeoutText()
{
    QFETCH(std::optional<double>, seconds);
    QFETCH(QString, en);
    QFETCH(QString, ru);
    QCOMPARE(VLBusy::timeoutText(seconds), en);
    VLBusy::setRussian(true);
    QCOMPARE(VLBusy::timeoutText(seconds), ru);
}

void TestBusy::message_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("ru");
    const QVariantMap twenty { { VLURLError::timeoutKey, 20.0 } };

    QTest::newRow("time-out") << error(VLBusyError::timeout(20)) << "Server did not answer in 20 s"
                              << "Сервер не ответил за 20 с";
    QTest::newRow("time-out of 0") << error(VLBusyError::timeout(0)) << "Server did not answer"
                                   << "Сервер не ответил";
    QTest::newRow("cancelled") << error(VLBusyError::cancelled()) << "Cancelled"
                               << "Отменено";
    // For the codes in this loop and the next the fixed text wins, and the description "x" doesn't
    // show.
    for (int code : { -1200, -1006, -1004, -1003 })
        QTest::addRow("url %d", code) << error(VLURLError(code, "x")) << "Server unreachable"
                                      << "Сервер недоступен";
    for (int code : { -1020, -1018, -1009, -1005 })
        QTest::addRow("url %d", code) << error(VLURLError(code, "x")) << "No internet"
                                      << "Нет интернета";
    QTest::newRow("url time-out with its limit")
        << error(VLURLError(-1001, "The request timed out.", twenty)) << "Server did not answer in 20 s"
        << "Сервер не ответил за 20 с";
    // A limit stored as a whole number counts as well as a double.
    QTest::newRow("url time-out with a whole limit")
        << error(VLURLError(-1001, {}, { { VLURLError::timeoutKey, 8 } })) << "Server did not answer in 8 s"
        << "Сервер не ответил за 8 с";
    QTest::newRow("url time-out without")
        << error(VLURLError(-1001, "The request timed out.")) << "Server did not answer"
        << "Сервер не ответил";
    // A limit stored as text is passed over, although QVariant could turn "20" into a number, so
    // the sentence ends without a time.
    QTest::newRow("url time-out, limit as text")
        << error(VLURLError(-1001, {}, { { VLURLError::timeoutKey, "20" } })) << "Server did not answer"
        << "Сервер не ответил";
    QTest::newRow("url cancelled") << error(VLURLError(-999)) << "Cancelled"
                                   << "Отменено";
    // For a code without a text of its own the description is shown, trimmed of the blanks and
    // line break around it.
    QTest::newRow("other url code") << error(VLURLError(-1100, "  File does not exist.\n"))
                                    << "Error: File does not exist."
                                    << "Ошибка: File does not exist.";
    // Once trimmed nothing is left, so the colon is dropped as well.
    QTest::newRow("blank description") << error(VLURLError(-1, " \n\t ")) << "Error"
                                       << "Ошибка";
    QTest::newRow("other domain") << error(std::runtime_error("disk full")) << "Error: disk full"
                                  << "Ошибка: disk full";
    // Qt wraps exceptions it doesn't know when they cross a future; the message must come from the
    // error inside and not from the wrapper.
    QTest::newRow("wrapped by Qt") << error(QUnhandledException(error(VLBusyError::timeout(5))))
                                   << "Server did not answer in 5 s"
                                   << "Сервер не ответил за 5 с";
    // Something thrown that isn't a std::exception has no description to show.
    QTest::newRow("not an exception") << std::make_exception_ptr(42) << "Error"
                                      << "Ошибка";
    // Rethrowing a null pointer is undefined behaviour, so message has to deal with this case
    // before it looks inside.
    QTest::newRow("none") << std::exception_ptr() << "Error"
                          << "Ошибка";
}

void TestBusy::message()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, en);
    QFETCH(QString, ru);
    // One error object gives both texts, so the language is picked when the message is asked for
    // and not when the error is made.
    QCOMPARE(VLBusy::message(error), en);
    VLBusy::setRussian(true);
    QCOMPARE(VLBusy::message(error), ru);
}

void TestBusy::replyCodes_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("code");
    QTest::newRow("tls") << QNetworkReply::SslHandshakeFailedError << -1200;
    // A proxy's failures share the code of the same failure at the server itself.
    QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << -1003;
    QTest::newRow("proxy not found") << QNetworkReply::ProxyNotFoundError << -1003;
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << -1004;
    QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << -1004;
    QTest::newRow("closed") << QNetworkReply::RemoteHostClosedError << -1005;
    QTest::newRow("proxy closed") << QNetworkReply::ProxyConnectionClosedError << -1005;
    QTest::newRow("temporary failure") << QNetworkReply::TemporaryNetworkFailureError << -1005;
    QTest::newRow("session failed") << QNetworkReply::NetworkSessionFailedError << -1009;
    QTest::newRow("time-out") << QNetworkReply::TimeoutError << -1001;
    QTest::newRow("proxy time-out") << QNetworkReply::ProxyTimeoutError << -1001;
    QTest::newRow("aborted") << QNetworkReply::OperationCanceledError << -999;
    // Both this row and the next get the general code -1, for which message shows the description.
    QTest::newRow("not found") << QNetworkReply::ContentNotFoundError << -1;
    QTest::newRow("unknown") << QNetworkReply::UnknownNetworkError << -1;
}

void TestBusy::replyCodes()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, code);
    // The limit of 12 is passed for every row, so the check below shows that fromReply drops it
    // for other errors.
    const VLURLError url = VLURLError::fromReply(error, QStringLiteral("what Qt said"), 12);
    QCOMPARE(url.code(), code);
    QCOMPARE(url.description(), QStringLiteral("what Qt said"));
    // Only a time-out carries its limit.
    QCOMPARE(url.userInfo().contains(VLURLError::timeoutKey), code == -1001);
    // Follows the limit all the way: from the reply to the error's user info, and from there into
    // the sentence.
    if (code == -1001)
        QCOMPARE(VLBusy::message(std::make_exception_ptr(url)), QStringLiteral("Server did not answer in 12 s"));
}

void TestBusy::runGivesTheValue()
{
    QElapsedTimer clock;
    clock.start();
    // The job takes 1 s of its 5 s limit; -1 would mean it was stopped early.
    QFuture<int> future
        = VLBusy::run<int>(5, [](std::stop_token token) { return sleepUnlessStopped(token, 1000ms) ? -1 : 42; });
    // The bound is half the job's own second, so a run that did its work on the calling thread
    // would miss it.
    QVERIFY(clock.elapsed() < 500); // the caller goes on at once
    QVERIFY(finishes(future, 4000));
    QCOMPARE(future.result(), 42);
    // Well short of 5 s, so the future ends with the job and doesn't wait the limit out.
    QVERIFY(clock.elapsed() < 4000);
}

void TestBusy::runTimesOutAndStopsTheJob()
{
    std::atomic<bool> stopped = false;
    std::atomic<bool> returned = false;
    QElapsedTimer clock;
    clock.start();
    QFuture<int> future = VLBusy::run<int>(5, [&](std::stop_token token) {
        // Left alone, the job would take 10 s. The end is expected before 9 s, which it can reach
        // by heeding the stop and not by running its course.
        stopped = sleepUnlessStopped(token, 10s);
        returned = true;
        return 1;
    });
    QVERIFY(clock.elapsed() < 500);
    QVERIFY(finishes(future, 9000));
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 5000 && took < 9000, qPrintable(QString::number(took)));
    QVERIFY(stopped);
    // Read as soon as the future has ended: the future must not finish while the job is still
    // running.
    QVERIFY(returned);
    const std::exception_ptr e = errorOf(future);
    // Checked before the rethrow, which needs a pointer that isn't null.
    QVERIFY(e);
    try {
        std::rethrow_exception(e);
    } catch (const VLBusyError &busy) {
        // The error has to equal a time-out of 5, so the limit given to run is carried along with
        // the kind.
        QVERIFY(busy == VLBusyError::timeout(5));
    } catch (...) {
        QFAIL("not a time-out");
    }
    QCOMPARE(VLBusy::message(e), QStringLiteral("Server did not answer in 5 s"));
}

void TestBusy::runPassesTheJobsError()
{
    // The return type is spelled out because a body that just throws would be deduced as void.
    QFuture<QString> future = VLBusy::run<QString>(5, [](std::stop_token) -> QString {
        throw VLURLError(VLURLError::notConnectedToInternet, QStringLiteral("offline"));
    });
    QVERIFY(finishes(future, 4000));
    const std::exception_ptr e = errorOf(future);
    try {
        std::rethrow_exception(e);
    } catch (const VLURLError &url) {
        // The job's own type and code arrive as thrown, neither wrapped nor turned into a
        // time-out.
        QCOMPARE(url.code(), int(VLURLError::notConnectedToInternet));
    } catch (...) {
        QFAIL("the job's own error should come through unchanged");
    }
}

void TestBusy::runWaitsForAJobThatIgnoresTheStop()
{
    std::atomic<bool> returned = false;
    QElapsedTimer clock;
    clock.start();
    // The limit passes after 50 ms, but the job ignores its token and sleeps for 400. A running
    // thread can't be broken off, so the future has to wait for it, and the clock must show at
    // least 400 ms.
    QFuture<int> future = VLBusy::run<int>(0.05, [&](std::stop_token) {
        QThread::msleep(400);
        returned = true;
        return 7;
    });
    QVERIFY(finishes(future, 4000));
    QVERIFY(returned);
    QVERIFY(clock.elapsed() >= 400);
    // The limit came first, so the job's late value does not count.
    QVERIFY(errorOf(future));
    // The limit 0.05 is above zero, so it is named in the sentence, and dropping the fraction
    // makes it 0 s.
    QCOMPARE(VLBusy::message(errorOf(future)), QStringLiteral("Server did not answer in 0 s"));
}

void TestBusy::runLimitBelowOneMillisecond_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.0;
    QTest::newRow("a microsecond") << 0.000001;
}

void TestBusy::runLimitBelowOneMillisecond()
{
    QFETCH(double, seconds);
    QElapsedTimer clock;
    // Written on the job's thread and read here, hence atomic. It stays -1 if no stop came, which
    // fails the check below.
    std::atomic<qint64> stoppedAfterNs = -1;
    clock.start();
    QFuture<int> future = VLBusy::run<int>(seconds, [&](std::stop_token token) {
        if (sleepUnlessStopped(token, 3000ms))
            stoppedAfterNs = clock.nsecsElapsed();
        return 0;
    });
    QVERIFY(finishes(future, 4000));
    // Limits under a millisecond, zero and negative ones included, are raised to one: the stop may
    // not come before 1,000,000 ns have passed.
    QVERIFY(stoppedAfterNs >= 1'000'000);
    try {
        std::rethrow_exception(errorOf(future));
    } catch (const VLBusyError &busy) {
        QVERIFY(busy.kind() == VLBusyError::Kind::timeout);
        // The error keeps the caller's number, such as -2, and not the millisecond that was really
        // waited.
        QCOMPARE(busy.seconds(), seconds); // carried unchanged
    } catch (...) {
        QFAIL("not a time-out");
    }
}

void TestBusy::runWithoutAUsableLimit()
{
    // Not a number: the shortest limit, carried as it came.
    QFuture<int> nan = VLBusy::run<int>(
        std::nan(""), [](std::stop_token token) { return sleepUnlessStopped(token, 3000ms) ? 0 : 1; });
    QVERIFY(finishes(nan, 4000));
    try {
        std::rethrow_exception(errorOf(nan));
    } catch (const VLBusyError &busy) {
        // NaN is unequal even to itself, so comparing with an expected time-out would fail; isnan
        // is the way to test it.
        QVERIFY(std::isnan(busy.seconds()));
    } catch (...) {
        QFAIL("not a time-out");
    }

    // Beyond any wait: the job's value comes back.
    for (double seconds : { std::numeric_limits<double>::infinity(), 1e300, 3e9 }) {
        QFuture<int> endless = VLBusy::run<int>(seconds, [](std::stop_token) { return 5; });
        QVERIFY(finishes(endless, 4000));
        QCOMPARE(endless.result(), 5);
    }
}

void TestBusy::runCalledOffStopsTheJob()
{
    std::atomic<bool> stopped = false;
    QFuture<int> future = VLBusy::run<int>(30, [&](std::stop_token token) {
        stopped = sleepUnlessStopped(token, 10s);
        return 1;
    });
    // Gives the job time to start; cancelled sooner, it might not run at all and stopped would
    // stay false.
    QTest::qWait(50);
    future.cancel();
    // Both the 30 s limit and the job's own 10 s lie beyond this wait, so an end within 4 s comes
    // from the cancel.
    QVERIFY(finishes(future, 4000));
    QVERIFY(stopped);
    QVERIFY(future.isCanceled());
}

void TestBusy::runVoidJob()
{
    std::atomic<bool> ran = false;
    QFuture<void> done = VLBusy::run<void>(5, [&](std::stop_token) { ran = true; });
    QVERIFY(finishes(done, 4000));
    QVERIFY(ran);
    // A void future has no value to compare; the absence of an error is what tells success from a
    // time-out.
    QVERIFY(!errorOf(done));

    // The job returns normally after the stop at 10 ms, yet the future must still carry an error.
    QFuture<void> late = VLBusy::run<void>(0.01, [](std::stop_token token) { sleepUnlessStopped(token, 3000ms); });
    QVERIFY(finishes(late, 4000));
    QVERIFY(errorOf(late));
}

// No window is needed, but the application object is: the future watchers deliver their signals
// through its event loop.
QTEST_GUILESS_MAIN(TestBusy)
#include "tst_busy.moc"
