#pragma once

#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/LookSettings.h"

#include <QCoreApplication>
#include <QImage>
#include <QPoint>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

// The look settings screen as the quick look panel (compact) and the appearance window (wide)
// hold it at their smallest: 400 points wide, padded, over the look background, in a scheme.
// Pictures end just under the screen's footer.
struct LookScreenHost {
    static constexpr int width = 400;

    LookScreenHost(bool compact, bool dark, const QString &tab)
        : padding(compact ? 16 : 20)
    {
        VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        auto *stack = new QStackedLayout(&host);
        stack->setStackingMode(QStackedLayout::StackAll);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(padding, padding, padding, padding);
        screen = new VLLookSettings(compact, true, tab);
        column->addWidget(screen);
        stack->addWidget(new VLBackground);
        stack->addWidget(page);
        stack->setCurrentWidget(page);
    }

    // Shows the screen at the full width and a generous height.
    void show()
    {
        host.resize(width, 2400);
        host.show();
    }

    // Settles the screen, cuts the picture under its footer and saves it.
    bool save(const QString &path)
    {
        QCoreApplication::processEvents();
        QTest::qWait(50);
        int bottom = 0;
        for (const char *name : { "lookNote", "lookReset" }) {
            const QWidget *w = screen->findChild<QWidget *>(QLatin1String(name));
            if (w && w->isVisible())
                bottom = std::max(bottom, w->mapTo(&host, QPoint(0, w->height())).y());
        }
        host.resize(width, bottom + padding);
        QCoreApplication::processEvents();
        return host.grab().toImage().save(path);
    }

    const int padding;
    QWidget host;
    VLLookSettings *screen = nullptr;
};
