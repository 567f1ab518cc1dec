#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The one kind of ordinary window that suite apps open: a top-level widget holding the view the
// builder makes when the window is first shown. Closing only hides it, so showing it again brings back the same view with its
// state. Its frame is kept in the app's standard user defaults under the autosave name and
// restored on creation; the window then starts centred on the screen.
class VLWindow final : public QObject
{
    Q_OBJECT
public:
    VLWindow(const QString &title, QSize size, QSize min, const QString &autosave,
        const std::function<QWidget *()> &content);
    ~VLWindow() override;

    QWidget *window() const { return m_window.get(); }

    // Brings the app and the window to the front and gives it the keyboard.
    void show();
    // Hides the window when it is the active window and visible; otherwise shows it.
    void toggle();

    // The defaults key that holds the frame saved under an autosave name.
    static QString frameKey(const QString &autosave);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreFrame();
    void saveFrame();

    std::unique_ptr<QWidget> m_window;
    QString m_autosave;
    QTimer m_save; // moves and resizes come in bursts: one write after the last
    bool m_restoring = false;
};
