#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

// The endless animation of a view: it runs only while the view is shown, the loop is wanted and
// the application is active, starting each time from the resting state; otherwise it stands at
// rest and keeps no timer. `value()` is the eased progress, 0 at rest.
class VLActiveLoop final : public QObject
{
    Q_OBJECT
public:
    // `reverse`: each cycle runs forth and back, `ms` each way.
    VLActiveLoop(QWidget *view, int ms, QEasingCurve curve, bool reverse = false);

    void setWanted(bool wanted);
    void setPeriod(int ms);
    int period() const { return m_ms; }

    bool running() const;
    qreal value() const;

signals:
    // The value moved, or jumped back to rest: the view draws again.
    void stepped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_view;
    QVariantAnimation *m_anim;
    QEasingCurve m_curve;
    int m_ms;
    bool m_reverse;
    bool m_wanted = true;
};
