#pragma once

#include "Velmora/devices/PairModel.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;
class VLDivider;
class VLLabel;
class VLPairButton;
class VLPairDot;
class VLPairQr;
class VLPairSurface;

// The phone-pairing panel: it draws one pairing model and offers its two host actions. While the
// model waits, it shows the QR block, the status row, the address, code and countdown, the host's
// note, the help lines of a long wait and the phones paired so far; once a new phone is found, the
// success screen with that phone's name. It never starts or stops the model.
//
// Names and notes come from the host and are shown as plain text. The code and the link are shown
// and held in memory, nowhere else.
class VLPairView final : public QWidget
{
    Q_OBJECT
public:
    explicit VLPairView(std::shared_ptr<VLPairModel> model, QWidget *parent = nullptr);
    ~VLPairView() override;

    const std::shared_ptr<VLPairModel> &model() const { return m_model; }

    // The panel is 360 points wide, 20 of them margins on each side.
    static constexpr int width = 360;

    // Draws the model's state now (the model's changes do so by themselves).
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildSuccess();
    QWidget *buildWaiting();
    void tick(); // the countdown, every second while its row shows
    void fillHelp(const QStringList &lines);
    void fillPhones(const QList<VLPairPhone> &phones);

    std::shared_ptr<VLPairModel> m_model;

    QWidget *m_success;
    VLLabel *m_connectedName;

    QWidget *m_waiting;
    VLPairQr *m_qr;
    QWidget *m_gate; // the Allow button and its caption over the closed code
    VLPairButton *m_allow;
    VLPairDot *m_dot;
    VLLabel *m_status;
    QWidget *m_codeRow;
    VLLabel *m_address;
    VLLabel *m_code;
    QWidget *m_countdownRow;
    VLLabel *m_countdown;
    VLLabel *m_note;
    VLPairSurface *m_help;
    QVBoxLayout *m_helpLines;
    VLDivider *m_divider;
    QWidget *m_phones;
    QVBoxLayout *m_phoneRows;
    QTimer *m_ticker;

    // The QR of the link last drawn: made again only when the link changes.
    QString m_qrLink;
    std::optional<QImage> m_qrImage;
    QStringList m_helpShown;
    QList<VLPairPhone> m_phonesShown;
};
