#pragma once

#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"

#include <QStackedLayout>
#include <QWidget>

#include <memory>

// A window for a kit view under test: the look's background under `content`, in one scheme.
inline std::unique_ptr<QWidget> kitWindow(QWidget *content, bool dark)
{
    auto host = std::make_unique<QWidget>();
    VLEnvironment::setColorScheme(host.get(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *stack = new QStackedLayout(host.get());
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(new VLBackground);
    stack->addWidget(content);
    stack->setCurrentWidget(content);
    return host;
}
