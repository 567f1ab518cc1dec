#pragma once

#include "Velmora/look/Look.h"

#include <QWidget>

#include <optional>

class AppAurora;
class GlassSection;
class MainView;
class QScrollArea;
class SegmentedPicker;
class VLAboutView;

// The content of the app's window: the aurora background under a segmented tab switcher (Home,
// Appearance, About) and a scrolling area with the chosen tab. The window's colour scheme follows
// the glass look's theme. Every new root starts on Home; the tab is remembered nowhere else.
class RootView : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(QWidget *parent = nullptr);

    int tab() const { return m_tab; }
    // 0 Home, 1 Appearance, any other value About.
    void setTab(int tab);

    // The scheme asked of the window for a glass theme: "light" and "dark" their own, any other
    // (the default "system") none, so that the window follows the system.
    static std::optional<Look::ColorScheme> preferredScheme(const QString &theme);

    AppAurora *aurora() const { return m_aurora; }
    SegmentedPicker *tabs() const { return m_tabs; }
    QScrollArea *scroll() const { return m_scroll; }
    MainView *home() const { return m_home; }
    GlassSection *appearance() const { return m_appearance; }
    VLAboutView *about() const { return m_about; }

    static constexpr int maxTabsWidth = 360;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followLook();

    int m_tab = 0;
    AppAurora *m_aurora;
    QWidget *m_tabBar;
    SegmentedPicker *m_tabs;
    QScrollArea *m_scroll;
    MainView *m_home;
    GlassSection *m_appearance;
    VLAboutView *m_about;
};
