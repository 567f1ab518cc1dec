#pragma once

#include "Velmora/core/hub/MenuBarIconRecord.h"
#include "Velmora/menubar/HotKeys.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class VLStatusBarItem;
struct Notice;

// Ties one app's status item to the suite's icon hub: writes the app's icon record (again only
// when something a reader shows has changed), shows or hides the item as the hidden list, the
// shared "menubar.show." preference and a running host decide, peeks (shows a hidden icon for a
// while and opens its menu) when a host asks or the user presses the icon's global hot key, and
// registers that key from the hub settings.
class VLMenuBarIcon final : public QObject
{
    Q_OBJECT
public:
    struct Names {
        QString ru;
        QString en;
    };

    // `bundle` defaults to the main bundle's identifier, else the process name; `names` to the
    // main bundle's own names. Observes the notices, applies hiding and the hot key, writes the
    // record and keeps the item's image at the bar's height.
    VLMenuBarIcon(VLStatusBarItem *item, const QString &symbol, std::optional<QString> bundle,
        std::optional<Names> names, const QString &root, std::function<void()> open = {}, QObject *parent = nullptr);
    ~VLMenuBarIcon() override;

    VLStatusBarItem *item() const { return m_item; }
    QString bundle() const { return m_bundle; }
    Names names() const { return m_names; }
    QString root() const { return m_root; }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol) { m_symbol = symbol; }
    void setOpen(std::function<void()> open) { m_open = std::move(open); }
    bool hiddenBySettings() const { return m_hiddenBySettings; }
    std::optional<VLHotKey> hotKey() const { return m_hotKey; }
    bool hotKeyRegistered() const { return m_hotKeyRef > 0; }

    // Re-reads the hub: visibility and the hot key. Also what a settings notice does.
    void apply();
    // The status item's dot word, text and reason; the record is rewritten when they changed.
    void report(const QString &dot, const QString &text, const QString &why);
    // Shows a hidden icon for the peek time and opens its menu shortly after.
    void peek();

    // The controller whose hot key was registered last: the one a key press peeks.
    static VLMenuBarIcon *hotKeyOwner();
    // Waits until every icon record asked for is on disk and announced (tests and quitting).
    static void waitForRecords();

    // Shorter waits for tests: how long a peek lasts and how long before the menu opens.
    void setTimingForTesting(int peekMs, int openDelayMs);

private:
    void registerRecord();
    void openRequested(const Notice &notice);
    void registerHotKey();
    void fitImage();

    QPointer<VLStatusBarItem> m_item;
    QString m_bundle;
    QString m_symbol;
    Names m_names;
    std::function<void()> m_open;
    bool m_hiddenBySettings = false;
    std::optional<VLHotKey> m_hotKey;
    std::optional<QDeadlineTimer> m_peekUntil;
    QTimer m_peekTimer;
    int m_hotKeyRef = 0;
    std::optional<VLMenuBarIconRecord> m_last;
    QString m_dot = QStringLiteral("gray");
    QString m_text;
    QString m_why;
    QString m_root;
    int m_peekMs;
    int m_openDelayMs = 150;
};
