#include "Velmora/steps/views/Spill.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

// A transparent sheet over the whole host, beneath its other children, on which the spilling
// widgets inside it draw around their boxes. Clicks and keys pass through it.
class SpillLayer final : public QWidget
{
public:
    explicit SpillLayer(QWidget *host)
        : QWidget(host)
    {
        setObjectName(QStringLiteral("vlSpillLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(host->rect());
        lower();
        show();
        host->installEventFilter(this);
    }

    // The host's layer, if it has one.
    static SpillLayer *on(QWidget *host)
    {
        // By name and type: the layer is no QObject of its own type to look for.
        for (QObject *child : host->children()) {
            if (child && child->objectName() == u"vlSpillLayer")
                if (auto *layer = dynamic_cast<SpillLayer *>(child))
                    return layer;
        }
        return nullptr;
    }

    // The host's layer, made on first use.
    static SpillLayer *of(QWidget *host)
    {
        SpillLayer *layer = on(host);
        return layer ? layer : new SpillLayer(host);
    }

    void add(VLSpill *spill)
    {
        if (!m_spills.contains(spill))
            m_spills.append(spill);
    }
    void remove(VLSpill *spill) { m_spills.removeAll(spill); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        for (const QPointer<VLSpill> &spill : std::as_const(m_spills)) {
            if (!spill)
                continue;
            const QRect box = spill->boxOnHost();
            if (box.isEmpty())
                continue;
            const int r = spill->reach();
            // Around the box only: inside it the widget draws the same picture itself.
            QRegion around = QRegion(box.marginsAdded(QMargins(r, r, r, r))).subtracted(box);
            around &= event->region();
            if (around.isEmpty())
                continue;
            p.save();
            p.setClipRegion(around);
            p.translate(box.topLeft());
            spill->paint(p);
            p.restore();
        }
    }

private:
    QList<QPointer<VLSpill>> m_spills;
};

} // namespace

VLSpill::VLSpill(QWidget *widget, int reach, Paint paint)
    : QObject(widget)
    , m_widget(widget)
    , m_reach(reach)
    , m_paint(std::move(paint))
{
    widget->installEventFilter(this);
}

VLSpill::~VLSpill()
{
    if (auto *layer = static_cast<SpillLayer *>(m_layer.data()))
        layer->remove(this);
}

void VLSpill::setHost(QWidget *host)
{
    if (host == m_host)
        return;
    if (auto *layer = static_cast<SpillLayer *>(m_layer.data())) {
        layer->remove(this);
        if (!m_lastBox.isEmpty())
            layer->update(m_lastBox.marginsAdded(QMargins(m_reach, m_reach, m_reach, m_reach)));
    }
    m_host = host;
    m_layer = host ? SpillLayer::of(host) : nullptr;
    m_lastBox = {};
    if (m_layer)
        static_cast<SpillLayer *>(m_layer.data())->add(this);
    update();
}

QRect VLSpill::boxOnHost() const
{
    if (!m_host || !m_host->isAncestorOf(m_widget) || !m_widget->isVisibleTo(m_host))
        return {};
    return QRect(m_widget->mapTo(m_host, QPoint()), m_widget->size());
}

void VLSpill::update()
{
    m_widget->update();
    refreshHost();
}

// The host's layer draws again where the picture was and where it is now.
void VLSpill::refreshHost()
{
    QWidget *layer = m_layer;
    if (!m_host || !layer)
        return;
    const QRect box = boxOnHost();
    const QMargins r(m_reach, m_reach, m_reach, m_reach);
    QRegion dirty;
    if (!m_lastBox.isEmpty())
        dirty += m_lastBox.marginsAdded(r);
    if (!box.isEmpty())
        dirty += box.marginsAdded(r);
    m_lastBox = box;
    if (!dirty.isEmpty())
        layer->update(dirty);
}

bool VLSpill::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        refreshHost();
        break;
    case QEvent::Paint:
        // The widget is drawn where it now lies, which may be elsewhere on the host when one of
        // the widgets between them moved: the layer follows.
        if (boxOnHost() != m_lastBox)
            QMetaObject::invokeMethod(this, &VLSpill::refreshHost, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}
