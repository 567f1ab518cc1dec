// Stand-in for the system's `curl`, for the local probe the suite makes:
//   curl [-s] [-m SECONDS] [-o FILE] [-w FORMAT] http://127.0.0.1:PORT/[PATH]
// sends one GET to a port on this machine and prints FORMAT with %{http_code} replaced by the
// three-digit status of the reply, or "000" when nothing answered with HTTP. The body is read and
// written to FILE (standard output without -o). Exit statuses are curl's: 7 no connection, 28
// time-out, 52 empty reply, 8 a reply that is not HTTP, 2 a bad -m value.
// Any other command line (another address, a configuration on standard input with "-K -", other
// options) goes unchanged to Debian's own curl, which gets this program's standard streams.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

QString format;

int finish(int status, int code, const QByteArray &body, const QString &outFile)
{
    if (!body.isEmpty()) {
        if (outFile.isEmpty()) {
            std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
        } else {
            QFile file(outFile);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(body);
        }
    }
    QString written = format;
    written.replace(QStringLiteral("%{http_code}"), QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')));
    written.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    std::fputs(written.toUtf8().constData(), stdout);
    return status;
}

} // namespace

// Runs Debian's curl in this process's place with the same arguments and streams.
int handOver(char **argv)
{
    static char program[] = "/usr/bin/curl";
    argv[0] = program;
    ::execv(program, argv);
    std::perror("curl");
    return 2;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool silent = false;
    double seconds = 300;
    QString outFile;
    QString address;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("-s") || arg == QLatin1String("--silent")) {
            silent = true;
        } else if ((arg == QLatin1String("-m") || arg == QLatin1String("--max-time")) && hasValue) {
            bool ok = false;
            seconds = args.at(++i).toDouble(&ok);
            if (!ok || !(seconds > 0) || seconds > 86400) {
                std::fputs("curl: (2) option -m: expected a proper numerical parameter\n", stderr);
                return 2;
            }
        } else if ((arg == QLatin1String("-o") || arg == QLatin1String("--output")) && hasValue) {
            outFile = args.at(++i);
        } else if ((arg == QLatin1String("-w") || arg == QLatin1String("--write-out")) && hasValue) {
            format = args.at(++i);
        } else if (!arg.startsWith(QLatin1Char('-')) && address.isEmpty()) {
            address = arg;
        } else {
            return handOver(argv);
        }
    }
    const auto fail = [silent](int status, const char *message) {
        if (!silent)
            std::fprintf(stderr, "curl: (%d) %s\n", status, message);
        return finish(status, 0, {}, {});
    };

    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() < 1 || url.port() > 65535
        || (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost")))
        return handOver(argv);

    const QDeadlineTimer deadline(qint64(seconds * 1000));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return socket.error() == QAbstractSocket::SocketTimeoutError ? fail(28, "Connection timed out")
                                                                     : fail(7, "Failed to connect");
    const QString path = url.path(QUrl::FullyEncoded).isEmpty() ? QStringLiteral("/") : url.path(QUrl::FullyEncoded);
    const QByteArray request = "GET " + path.toLatin1()
        + (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray())
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(url.port())
        + "\r\nUser-Agent: curl\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    socket.write(request);

    // The reply is read to its end (the server closes the connection) or to the time limit.
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
        if (reply.size() > 64 * 1024 * 1024)
            break;
    }
    const bool timedOut = socket.error() == QAbstractSocket::SocketTimeoutError && deadline.hasExpired();
    if (reply.isEmpty())
        return timedOut ? fail(28, "Operation timed out") : fail(52, "Empty reply from server");
    static const QRegularExpression statusLine(QStringLiteral("\\AHTTP/[0-9](?:\\.[0-9])? ([0-9]{3})[ \\r]"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(reply.left(64)));
    if (!match.hasMatch())
        return fail(8, "Weird server reply");
    const int code = match.captured(1).toInt();
    const qsizetype head = reply.indexOf("\r\n\r\n");
    const QByteArray body = head >= 0 ? reply.mid(head + 4) : QByteArray();
    return finish(timedOut ? 28 : 0, code, body, outFile);
}
