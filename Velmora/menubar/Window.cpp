#include "Velmora/menubar/Window.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

namespace {

// The top-level widget. Its content is made when it is first shown, not when it is created: an
// app started in the menu bar only builds views the user opens.
class WindowHost final : public QWidget
{
public:
    explicit WindowHost(std::function<QWidget *()> content)
        : m_content(std::move(content))
    { }

    void setVisible(bool visible) override
    {
        if (visible && m_content)
            build();
        QWidget::setVisible(visible);
    }

private:
    void build()
    {
        const auto content = std::exchange(m_content, {});
        if (QWidget *root = content())
            layout()->addWidget(root);
    }

    std::function<QWidget *()> m_content;
};

} // namespace

VLWindow::VLWindow(
    const QString &title, QSize size, QSize min, const QString &autosave, const std::function<QWidget *()> &content)
    : m_window(std::make_unique<WindowHost>(content))
    , m_autosave(autosave)
{
    m_window->setWindowFlags(Qt::Window);
    m_window->setWindowTitle(title);
    // Closing hides the window; the object keeps it, and its view, until it goes away itself.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->resize(size);
    m_window->setMinimumSize(min);

    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    restoreFrame();
    // Centring comes last, so that every creation starts centred, a restored frame included.
    if (QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = m_window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_save.setSingleShot(true);
    m_save.setInterval(300);
    connect(&m_save, &QTimer::timeout, this, &VLWindow::saveFrame);
    m_window->installEventFilter(this);
}

VLWindow::~VLWindow()
{
    if (m_save.isActive())
        saveFrame();
    m_window->removeEventFilter(this);
}

void VLWindow::show()
{
    m_window->show();
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
}

void VLWindow::toggle()
{
    if (m_window->isVisible() && m_window->isActiveWindow()) {
        m_window->hide();
        return;
    }
    show();
}

QString VLWindow::frameKey(const QString &autosave)
{
    return QStringLiteral("NSWindow Frame ") + autosave;
}

void VLWindow::restoreFrame()
{
    if (m_autosave.isEmpty())
        return;
    const auto saved = UserDefaults::standard().string(frameKey(m_autosave));
    if (!saved)
        return;
    // "x y width height": a frame of another form, or one below the minimum, is read leniently.
    const QStringList parts = saved->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return;
    bool ok[4] = {};
    const int x = parts[0].toInt(&ok[0]);
    const int y = parts[1].toInt(&ok[1]);
    const int w = parts[2].toInt(&ok[2]);
    const int h = parts[3].toInt(&ok[3]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || w <= 0 || h <= 0)
        return;
    m_restoring = true;
    m_window->resize(QSize(w, h).expandedTo(m_window->minimumSize()));
    m_window->move(x, y);
    m_restoring = false;
}

void VLWindow::saveFrame()
{
    if (m_autosave.isEmpty() || m_restoring)
        return;
    const QRect frame = m_window->geometry();
    UserDefaults::standard().set(frameKey(m_autosave),
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

bool VLWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
            if (m_window->isVisible())
                m_save.start();
            break;
        case QEvent::Hide:
            m_save.stop();
            saveFrame();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
