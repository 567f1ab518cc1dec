#include "Velmora/devices/views/PairWindow.h"

#include "Velmora/devices/views/PairView.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The window itself: the look's background under the panel, always exactly the panel's size, so
// that it grows and shrinks with what the panel shows.
class VLPairWindowFrame final : public QWidget
{
public:
    VLPairWindowFrame(std::shared_ptr<VLPairModel> model, bool floating)
        : QWidget(nullptr, flags(floating))
        , m_background(new VLBackground(this))
    {
        setObjectName(QStringLiteral("pair-window"));
        setWindowTitle(model->text().title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The window's size is set by fit() alone: the layout's own minimum would unfix it.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        // The window manager draws the title bar outside the window's area, so the panel needs no
        // inset to clear it.
        column->addWidget(new VLPairView(std::move(model), this));
        fit();
    }

    static Qt::WindowFlags flags(bool floating)
    {
        Qt::WindowFlags out = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
        if (floating)
            out |= Qt::WindowStaysOnTopHint;
        return out;
    }

protected:
    bool event(QEvent *event) override
    {
        const bool done = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return done;
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_background->setGeometry(rect());
        m_background->lower();
    }

    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        VLPairWindow::shared().windowWillClose(this);
    }

private:
    void fit()
    {
        QLayout *column = layout();
        column->activate();
        const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(VLPairView::width)
                                                       : column->totalSizeHint().height();
        if (size() != QSize(VLPairView::width, height))
            setFixedSize(VLPairView::width, height);
    }

    VLBackground *m_background;
};

VLPairWindow::VLPairWindow()
{
    // A window still open when the app quits goes first, while the app can still take it down.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VLPairWindow::close);
}

VLPairWindow &VLPairWindow::shared()
{
    static VLPairWindow instance;
    return instance;
}

bool VLPairWindow::isOpen() const
{
    return m_win && m_win->isVisible();
}

void VLPairWindow::show(std::shared_ptr<VLPairModel> model, std::optional<Look::ColorScheme> appearance, Level level)
{
    const bool floating = level == Level::floating;
    if (isOpen()) {
        if (m_win->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != floating) {
            // A new level needs the window shown again.
            m_win->setWindowFlag(Qt::WindowStaysOnTopHint, floating);
            m_win->show();
        }
        m_win->raise();
        m_win->activateWindow();
        return;
    }
    if (m_win) {
        // A window hidden without closing is done with, as if it had closed.
        windowWillClose(m_win);
    }

    auto *win = new VLPairWindowFrame(model, floating);
    VLEnvironment::setColorScheme(win, appearance);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        win->move(screen->availableGeometry().center() - win->rect().center());

    // Any callback the host had set is dropped: the window closes itself once a phone is paired.
    model->onConnected
        = [] { QTimer::singleShot(closeDelayMs, Qt::PreciseTimer, &shared(), [] { shared().close(); }); };
    m_win = win;
    m_model = std::move(model);
    m_model->start();
    win->show();
    win->raise();
    win->activateWindow();
}

void VLPairWindow::close()
{
    if (m_win)
        m_win->close();
}

void VLPairWindow::windowWillClose(QWidget *window)
{
    if (window != m_win)
        return;
    if (m_model)
        m_model->stop();
    m_model.reset();
    m_win = nullptr;
    window->hide();
    window->deleteLater();
}
