#pragma once

#include "Velmora/devices/Elsewhere.h"
#include "Velmora/devices/Send.h"
#include "Velmora/devices/views/SendButton.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/ScriptedOwnerAuth.h"
#include "tests/support/TestHome.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A fresh home for one case of the send views: the book in it, the demonstration book in a
// temporary folder of its own, both models emptied, and an owner who answers when told.
class SendViewsHome
{
public:
    SendViewsHome()
        : m_oldTmp(qgetenv("TMPDIR"))
    {
        QDir().mkpath(home.file(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(home.file(QStringLiteral("tmp"))));
        VLSend::setFile(home.file(QStringLiteral("book/передачи.json")));
        finishBackgroundWork(&VLSend::shared());
        VLElsewhere::shared().resetForTesting();
        VLSend::shared().resetForTesting();
    }
    ~SendViewsHome()
    {
        VLSend::waitForSaves();
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }
    SendViewsHome(const SendViewsHome &) = delete;
    SendViewsHome &operator=(const SendViewsHome &) = delete;

    TestHome home;
    ScriptedOwnerAuth owner;

private:
    QByteArray m_oldTmp;
};

namespace SendViews {

// A child by object name, or null.
template<typename T = QWidget> T *child(const QWidget *view, const QString &name)
{
    return view->findChild<T *>(name);
}

// Whether the named child exists and would show when its view shows.
inline bool shown(const QWidget *view, const QString &name)
{
    const QWidget *w = child(view, name);
    return w && w->isVisibleTo(view->window());
}

// The texts of the shown children with that name, in creation order.
inline QStringList texts(const QWidget *view, const QString &name)
{
    QStringList out;
    for (const QWidget *w : view->findChildren<QWidget *>(name)) {
        if (!w->isVisibleTo(view->window()))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            out << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            out << button->text();
    }
    return out;
}

// How many pixels of the image are black and how many white: a QR code drawn shows both.
struct BlackAndWhite {
    int black = 0;
    int white = 0;
};
inline BlackAndWhite blackAndWhite(const QImage &image)
{
    BlackAndWhite count;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            count.black += lightness < 40;
            count.white += lightness > 220;
        }
    }
    return count;
}

inline VLDevice device(const QString &id, VLDevice::Kind kind, bool online = true, const QString &name = {})
{
    return { id, name.isEmpty() ? id : name, kind, online, {} };
}

// A page with the send button of the project "lamp" on the demonstration data, its panel open.
struct DemoPage {
    QWidget *page;
    VLSendButton *button;
};
inline DemoPage demoPage(const QString &via)
{
    VLSend::shared().demo(QStringLiteral("lamp"), QStringLiteral("Лампа"));
    VLElsewhere::shared().demo(QStringLiteral("lamp"));
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    auto *button = new VLSendButton(QStringLiteral("lamp"), QStringLiteral("Лампа"), std::nullopt, std::nullopt, via);
    column->addWidget(button);
    column->addStretch(1);
    return { page, button };
}

} // namespace SendViews
