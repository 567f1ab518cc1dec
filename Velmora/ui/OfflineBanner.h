#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class VLGlyph;
class VLOneLineText;

// The small orange capsule a view puts above data it keeps showing from a saved copy while
// offline: "Offline · data from 14:05, will refresh when back online", the help text as its
// tooltip. Fixed at creation; the time stamp follows the clock (today's copies show only the time).
class VLOfflineBanner : public QWidget
{
    Q_OBJECT
public:
    // `title`, usually VLOffline::t("title"); `since`, when the shown copy was made; `tail`, usually
    // VLOffline::t("tail").
    VLOfflineBanner(
        const QString &title, const std::optional<QDateTime> &since, const QString &tail, QWidget *parent = nullptr);
    // The usual title and tail.
    explicit VLOfflineBanner(const std::optional<QDateTime> &since = std::nullopt, QWidget *parent = nullptr);

    // The time stamp of a date against the present time.
    static QString stamp(const QDateTime &date);

    // Words the line and the tooltip again for the present time (done every minute while shown).
    void refresh();

    // The clock the banner reads; an empty function restores the real one.
    static void setClockForTesting(std::function<QDateTime()> clock);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_title;
    std::optional<QDateTime> m_since;
    QString m_tail;

    VLGlyph *m_icon;
    VLOneLineText *m_text;
    QTimer m_tick;
};
