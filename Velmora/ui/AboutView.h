#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>

class VLLabel;
class VLPanelFill;

// The app icon's tile on the about panel: 84 × 84, corner radius 22 (not scaled by the look), the
// look's fill gradient with a glow of the accent colour, and the icon fitted and clipped on top.
class VLAboutTile : public QWidget
{
    Q_OBJECT
public:
    explicit VLAboutTile(const std::optional<QImage> &icon, QWidget *parent = nullptr);

    static constexpr int side = 84;
    static constexpr qreal radius = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    std::optional<QImage> m_icon;
};

// The suite's about panel: the app's icon tile, its name, "Version" and the version, the
// description, the notes on a panel (none when there are no notes) and the line saying the app is
// built on the suite. Names, versions, descriptions and notes are shown as given; the notes get no
// bullet of their own.
class VLAboutView : public QWidget
{
    Q_OBJECT
public:
    VLAboutView(const QString &name, const QString &version, const std::optional<QImage> &icon, const QString &text,
        const QStringList &lines, QWidget *parent = nullptr);

    VLAboutTile *tile() const { return m_tile; }
    VLLabel *nameLabel() const { return m_name; }
    VLLabel *versionLabel() const { return m_version; }
    VLLabel *textLabel() const { return m_text; }
    VLPanelFill *notes() const { return m_notes; }
    VLLabel *footerLabel() const { return m_footer; }

    static constexpr int textWidth = 420;

private:
    VLAboutTile *m_tile;
    VLLabel *m_name;
    VLLabel *m_version;
    VLLabel *m_text;
    VLPanelFill *m_notes;
    VLLabel *m_footer;
};
