/*
 * Draws a grid of selectable pictures for the look's background and lets the person add one from a
 * file or from a typed prompt. The shared Look holds the chosen picture and its values; the tab
 * and its tiles read them back from there whenever they refresh or paint. Tile clicks and slider
 * moves write to the Look through the screen's byUser, while added and generated pictures arrive
 * from a future and go through choose. The continuations run on the Look's thread and hold the tab
 * by a guarded pointer, since it may be gone by then.
 */
#include "Velmora/ui/LookSettingsImage.h"

#include "Velmora/core/Strings.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/LookImages.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/LookSettingsText.h"
#include "Velmora/ui/SystemColors.h"

#include <QFileDialog>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tileHeight = 56;
constexpr int thumbnailMax = 240;

// A thumbnail of at most 240 pixels on its longer side; a null image when the file does not decode.
QImage thumbnail(const QString &file)
{
    // The header is asked for the size first, so that a large picture is scaled while it is read
    // and not held in full. Turning by the stored orientation swaps the sides at most, so the
    // longer side keeps its limit.
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A 4000 x 3000 picture is read as 240 x 180, while one of 200 x 100 keeps its size. When the
    // reader can't tell the size beforehand, no scaling is set.
    if (size.isValid() && std::max(size.width(), size.height()) > thumbnailMax)
        reader.setScaledSize(size.scaled(thumbnailMax, thumbnailMax, Qt::KeepAspectRatio));
    return reader.read();
}

QString wholeLabel(const QString &label, double value)
{
    // Converting a double that is not finite or does not fit to an integer is undefined, so such
    // values are ruled out before the cast. 12.9 gives 12, and infinity gives 0.
    const long long whole = std::isfinite(value) ? (long long)std::trunc(std::clamp(value, -1e12, 1e12)) : 0;
    return label + u' ' + QString::number(whole);
}

VLLabel *rowLabel()
{
    auto *label = new VLLabel;
    label->setWordWrap(true);
    return label;
}

// Makes the picture the look's own and passes the look on to the other apps at once.
void choose(const QString &name)
{
    // Needs nothing from the tab, so the background continuations can call it after the tab is
    // gone. The picture is set before publishing, so that what is passed on already includes it.
    Look &look = Look::shared();
    look.setImage(name);
    look.publishEnvironment();
}

} // namespace

VLImageTile::VLImageTile(const std::optional<QString> &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_name(name)
{
    setObjectName(QStringLiteral("lookImage.") + name.value_or(QStringLiteral("none")));
    setText(VL::t(QStringLiteral("look.image.none")));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    vlFollowLook(this);
}

bool VLImageTile::isSelected() const
{
    // Compares two optionals, so the tile without a name counts as selected exactly when the look
    // has no picture. Nothing is stored in the tile: a repaint is enough to move the selection.
    return Look::shared().image() == m_name;
}

bool VLImageTile::hasThumbnail() const
{
    // The outer optional tells "not tried yet" from "tried": a failed decode is kept as a null
    // image, so it is not repeated at each paint. A file that appears later is picked up only by a
    // new tile.
    if (!m_thumbnail) {
        const std::optional<QString> file = m_name ? VLLookImages::url(*m_name) : std::nullopt;
        m_thumbnail = file ? thumbnail(*file) : QImage();
    }
    return !m_thumbnail->isNull();
}

QSize VLImageTile::sizeHint() const
{
    return { 10, tileHeight };
}

QSize VLImageTile::minimumSizeHint() const
{
    return sizeHint();
}

void VLImageTile::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const bool selected = isSelected();
    const qreal radius = 9 * Look::shared().radiusScale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    const QPainterPath shape = VLKit::continuousRect(area, radius);
    painter.save();
    painter.setClipPath(shape);
    // This call also fills m_thumbnail, so it has to come before the picture is dereferenced
    // below.
    if (hasThumbnail()) {
        // Scaled to fill the tile, the middle kept.
        const QSizeF picture = m_thumbnail->size();
        // The larger of the two ratios covers the tile on both axes. For a 100 x 56 tile and a 240
        // x 160 picture they are about 0.417 and 0.35; 0.417 draws it 100 x 66.7, and the clip
        // cuts about 5.3 from the top and the bottom.
        const qreal scale = std::max(area.width() / picture.width(), area.height() / picture.height());
        const QSizeF drawn = picture * scale;
        painter.drawImage(QRectF(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), *m_thumbnail);
    } else {
        painter.fillRect(area, Look::raisedColor().resolve(dark));
        QFont font = VLKitFonts::system(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption2));
        painter.setFont(font);
        painter.setPen(Look::textColor().resolve(dark));
        painter.drawText(area.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
    // Drops the clip before the border is drawn, so that the tile's outline does not trim the
    // stroke's smooth edge.
    painter.restore();
    const qreal line = selected ? 2.5 : 1;
    // A pen paints half its width on either side of its path, so the path is worked out for the
    // same line width that the pen gets.
    const auto edge = VLKit::strokeInside(area, radius, line);
    painter.strokePath(VLKit::continuousRect(edge.rect, edge.radius),
        QPen(selected ? Look::accentColor().resolve(dark) : VLSystemColor::primary(dark, 0.12), line));
}

VLLookImageTab::VLLookImageTab(VLLookSettings &screen)
    : QWidget(&screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("lookImageTab"));
    const bool compact = screen.isCompact();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_grid = new VLTileGrid(10, 3, 8, this);
    m_grid->setObjectName(QStringLiteral("lookImageGrid"));
    column->addWidget(m_grid);
    // Runs before the other widgets exist, so rebuildGrid may touch only the grid and the screen,
    // and must not call refresh.
    rebuildGrid();

    auto *pickRow = new QHBoxLayout;
    auto *pick = new QPushButton(VL::t(QStringLiteral("look.image.pick")), this);
    pick->setObjectName(QStringLiteral("lookImagePick"));
    VLSecondaryButtonStyle::apply(pick);
    connect(pick, &QPushButton::clicked, this, &VLLookImageTab::pickFile);
    pickRow->addWidget(pick);
    pickRow->addStretch(1);
    column->addLayout(pickRow);

    auto *genRow = new QHBoxLayout;
    m_prompt = new QLineEdit(this);
    m_prompt->setObjectName(QStringLiteral("lookImagePrompt"));
    m_prompt->setPlaceholderText(VL::t(QStringLiteral("look.image.prompt")));
    // A narrow field cuts the example short; the whole of it stays at hand.
    m_prompt->setToolTip(m_prompt->placeholderText());
    genRow->addWidget(m_prompt, 1);
    m_generate = new QPushButton(this);
    m_generate->setObjectName(QStringLiteral("lookImageGenerate"));
    VLPrimaryButtonStyle::apply(m_generate);
    connect(m_generate, &QPushButton::clicked, this, &VLLookImageTab::generate);
    connect(m_prompt, &QLineEdit::textChanged, this, &VLLookImageTab::refresh);
    genRow->addWidget(m_generate);
    column->addLayout(genRow);

    m_problemLine = new VLLabel;
    m_problemLine->setObjectName(QStringLiteral("lookImageProblem"));
    m_problemLine->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_problemLine->setInk(VLTokens::status().bad);
    m_problemLine->setWordWrap(true);
    // An explicitly hidden child stays hidden when its parent is shown, so the line appears only
    // once setProblem has a text for it.
    m_problemLine->hide();
    column->addWidget(m_problemLine);

    m_settings = new QWidget(this);
    m_settings->setObjectName(QStringLiteral("lookImageSettings"));
    auto *settings = new QVBoxLayout(m_settings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(14);
    // Label and control are references to the member pointers, so each call fills in the fields
    // that refresh uses later. The inner lambda copies the setter pointer because it outlives this
    // call.
    const auto slider = [this, compact, settings](VLLabel *&label, VLLookSlider *&control, const char *name, double to,
                            void (Look::*set)(double)) {
        label = rowLabel();
        label->setObjectName(QStringLiteral("lookImage%1Label").arg(QLatin1String(name)));
        control = new VLLookSlider(0, to, false);
        control->setObjectName(QStringLiteral("lookImage%1").arg(QLatin1String(name)));
        connect(control, &VLLookSlider::moved, this,
            [this, set](double v) { m_screen.byUser([set, v] { (Look::shared().*set)(v); }); });
        settings->addWidget(VLLookSettings::row(label, control, compact));
    };
    // The upper limits are in the units of the look's values: blur is shown as a whole number,
    // while veil and glass are fractions shown as percent, so a veil of 0.5 reads 50 %.
    slider(m_blurLabel, m_blur, "Blur", 30, &Look::setImageBlur);
    slider(m_veilLabel, m_veil, "Veil", 1, &Look::setImageVeil);
    slider(m_glassLabel, m_glass, "Glass", VLTokens::glass::max, &Look::setGlass);
    m_contrast = new VLLabel;
    m_contrast->setObjectName(QStringLiteral("lookImageContrast"));
    m_contrast->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_contrast->setInk(Look::dimColor());
    m_contrast->setWordWrap(true);
    settings->addWidget(m_contrast);
    column->addWidget(m_settings);

    auto *note = new VLLabel(VL::t(QStringLiteral("look.image.note")));
    note->setObjectName(QStringLiteral("lookImageNote"));
    note->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    note->setInk(Look::dimColor());
    note->setWordWrap(true);
    column->addWidget(note);

    // Connected last: refresh uses the labels, sliders and prompt made above.
    connect(&Look::shared(), &Look::changed, this, &VLLookImageTab::refresh);
    vlFollowLook(this, [this] {
        restyle();
        refresh();
    });
}

bool VLLookImageTab::event(QEvent *event)
{
    // The scheme the tab is drawn in is known for certain only once it is shown in its window.
    if (event->type() == QEvent::Show || event->type() == VLEnvironment::changeEvent())
        restyle();
    return QWidget::event(event);
}

void VLLookImageTab::restyle()
{
    // The description field is drawn in the tab's scheme and the look's colours.
    const bool dark = VLEnvironment::isDark(this);
    VLField::style(m_prompt, dark);
}

QList<VLImageTile *> VLLookImageTab::tiles() const
{
    QList<VLImageTile *> out;
    // The cast holds because rebuildGrid is the one place that adds to this grid, and it adds only
    // VLImageTile objects.
    for (QWidget *tile : m_grid->tiles())
        out << static_cast<VLImageTile *>(tile);
    return out;
}

void VLLookImageTab::rebuildGrid()
{
    m_grid->clear();
    // The empty name comes first, so the "no picture" tile leads the grid even when the screen has
    // no names.
    QList<std::optional<QString>> names { std::nullopt };
    for (const QString &name : m_screen.names())
        names << name;
    for (const std::optional<QString> &name : std::as_const(names)) {
        auto *tile = new VLImageTile(name);
        connect(tile, &QAbstractButton::clicked, this, [this, name] {
            m_screen.byUser([name] {
                Look &look = Look::shared();
                look.setImage(name);
                // Choosing a picture under a veil of 0.99 or more brings the veil down to 0.5; a
                // veil of 0.8 stays as it is. Choosing "no picture" leaves the veil alone.
                if (name && look.imageVeil() >= 0.99)
                    look.setImageVeil(0.5);
            });
        });
        m_grid->add(tile);
        // Shown only after it is in the grid: without a parent it would open as a window of its
        // own, and a child added to a visible parent stays hidden until it is shown.
        tile->show();
    }
}

void VLLookImageTab::pickFile()
{
    const QString file = QFileDialog::getOpenFileName(this, VL::t(QStringLiteral("look.image.pick")), QString(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.tif *.tiff *.heic)"));
    // The dialog returns an empty name when it is cancelled; the tab then stays as it was, with
    // any earlier error line.
    if (file.isEmpty())
        return;
    addFile(file);
}

void VLLookImageTab::addFile(const QString &file)
{
    // Decoding and writing the copy take a while on large pictures: off the main thread.
    const QPointer<VLLookImageTab> tab(this);
    // The worker captures only the file name and touches no widget. The continuation is tied to
    // the Look, so it runs in the Look's thread, where the widgets may be used.
    QtConcurrent::run([file] {
        return VLLookImages::add(file);
    }).then(&Look::shared(), [tab](const std::optional<QString> &name) {
        if (!name) {
            if (tab)
                tab->setProblem(VL::t(QStringLiteral("look.image.badfile")));
        } else {
            if (tab) {
                tab->setProblem(std::nullopt);
                // The names must be renewed before the grid is rebuilt, since rebuildGrid reads
                // them from the screen. The choice follows outside the check, so it is made with
                // or without the tab.
                tab->m_screen.setNames(VLLookImages::list());
                tab->rebuildGrid();
            }
            choose(*name);
        }
        if (tab)
            emit tab->finished();
    });
}

void VLLookImageTab::generate()
{
    // Repeats the button's own condition because the method is public and can be called without
    // the button. It keeps a second generation from starting while one runs.
    if (m_busy || m_prompt->text().isEmpty())
        return;
    setBusy(true);
    setProblem(std::nullopt);
    const QPointer<VLLookImageTab> tab(this);
    // The look outlives the screen: a picture that arrives after the screen closed is still taken.
    VLLookImages::generate(m_prompt->text()).then(&Look::shared(), [tab](const VLLookImageResult &result) {
        if (const auto *error = std::get_if<VLLookImageError>(&result)) {
            if (tab)
                tab->setProblem(error->text);
        } else {
            // The result holds either an error or the name of the stored picture, so the name can
            // be taken once the error is ruled out.
            const QString name = std::get<QString>(result);
            if (tab) {
                tab->m_screen.setNames(VLLookImages::list());
                tab->rebuildGrid();
            }
            choose(name);
        }
        if (tab) {
            // Reached after success and after an error alike, so the button comes back either way.
            // Busy is cleared before the signal, so a listener finds isBusy() false and can start
            // the next generation.
            tab->setBusy(false);
            emit tab->finished();
        }
    });
}

void VLLookImageTab::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void VLLookImageTab::setProblem(const std::optional<QString> &problem)
{
    m_problem = problem;
    m_problemLine->setText(problem.value_or(QString()));
    // An absent problem hides the line, while an empty text that is present would still show it.
    m_problemLine->setVisible(problem.has_value());
}

void VLLookImageTab::refresh()
{
    // Brings the controls in line with the look and the busy state, without changing the look. It
    // runs on each look change and each edit of the prompt, so it leaves the tiles in place and
    // only repaints them.
    const Look &look = Look::shared();
    m_generate->setText(VL::t(m_busy ? QStringLiteral("look.image.wait") : QStringLiteral("look.image.gen")));
    // A prompt of spaces is a prompt: only an empty field holds the button back.
    m_generate->setEnabled(!m_busy && !m_prompt->text().isEmpty());
    m_settings->setVisible(look.image().has_value());
    m_blurLabel->setText(wholeLabel(VL::t(QStringLiteral("look.image.blur")), look.imageBlur()));
    // showValue moves the slider without emitting moved, so writing the look's value back here
    // does not set it again and start a loop.
    m_blur->showValue(look.imageBlur());
    m_veilLabel->setText(VLLookColour::percentLabel(VL::t(QStringLiteral("look.image.veil")), look.imageVeil(), 100));
    m_veil->showValue(look.imageVeil());
    m_glassLabel->setText(VLLookColour::percentLabel(VL::t(QStringLiteral("look.glass")), look.glass(), 100));
    m_glass->showValue(look.glass());
    const VLLookColour::Contrast c = VLLookColour::contrast(look, VLEnvironment::isDark(this));
    m_contrast->setText(VLLookColour::contrastText(c.ratio, c.shifted));
    // Tiles ask the look for the selection and colours as they paint, so a repaint moves the
    // border from the old choice to the new one.
    for (QWidget *tile : m_grid->tiles())
        tile->update();
}
