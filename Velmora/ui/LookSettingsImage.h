#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class VLLabel;
class VLLookSettings;
class VLLookSlider;
class VLTileGrid;

// One tile of the picture grid: the picture's thumbnail, or for no picture (and for a picture
// whose file is gone or does not decode) the "no picture" face. A click chooses it.
class VLImageTile : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLImageTile(const std::optional<QString> &name, QWidget *parent = nullptr);
    std::optional<QString> name() const { return m_name; }
    bool isSelected() const;
    bool hasThumbnail() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_name;
    mutable std::optional<QImage> m_thumbnail; // decoded on first draw
};

// The image tab: the picture grid, a picture of one's own from a file, a picture generated from a
// description, the error line, the picture's blur, veil and glass with the contrast line, and a
// closing note. Adding a file and generating run off the main thread; their results reach the look
// even when the screen has closed in between.
class VLLookImageTab : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookImageTab(VLLookSettings &screen);

    bool isBusy() const { return m_busy; }
    std::optional<QString> problem() const { return m_problem; }
    QList<VLImageTile *> tiles() const;

    // The file flow: asks for a picture file, then stores it (see `addFile`).
    void pickFile();
    // Stores a copy of the picture file in the background; then shows it in the grid, makes it the
    // look's picture and publishes the look, or shows the error line.
    void addFile(const QString &file);
    // The generation flow, with the prompt typed.
    void generate();

signals:
    // A file was stored or refused, or a generation ended.
    void finished();

protected:
    bool event(QEvent *event) override;

private:
    void restyle();
    void rebuildGrid();
    void refresh();
    void setBusy(bool busy);
    void setProblem(const std::optional<QString> &problem);

    VLLookSettings &m_screen;
    bool m_busy = false;
    std::optional<QString> m_problem;

    VLTileGrid *m_grid;
    QLineEdit *m_prompt;
    QPushButton *m_generate;
    VLLabel *m_problemLine;
    QWidget *m_settings;
    VLLabel *m_blurLabel;
    VLLookSlider *m_blur;
    VLLabel *m_veilLabel;
    VLLookSlider *m_veil;
    VLLabel *m_glassLabel;
    VLLookSlider *m_glass;
    VLLabel *m_contrast;
};
