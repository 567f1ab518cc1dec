/*
 * Ties a toggle row to the shared hundredths setting: a click writes the row's state to
 * VLProgress, and a change notice brings the stored value back into the row.
 */
#include "Velmora/specs/views/HundredthsToggle.h"

#include "Velmora/specs/Progress.h"
#include "Velmora/ui/ToggleRow.h"
#include "platform/Notifications.h"

#include <QVBoxLayout>

VLHundredthsToggle::VLHundredthsToggle(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_on(VLProgress::hundredths())
    , m_row(new VLToggleRow(title, std::nullopt, m_on))
{
    setObjectName(QStringLiteral("vlHundredthsToggle"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    setFocusProxy(m_row);

    connect(m_row, &VLToggleRow::clicked, this, [this] {
        m_on = m_row->isOn();
        VLProgress::setHundredths(m_on);
    });
    m_notice = Notifications::shared().observe(VLProgress::changed(), std::nullopt, this, [this](const Notice &) {
        // Read from the setting, not from the notice, so the row shows what is stored.
        m_on = VLProgress::hundredths();
        m_row->setOn(m_on);
    });
}
