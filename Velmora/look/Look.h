#pragma once

#include "Velmora/look/LookChoice.h"
#include "Velmora/look/LookMine.h"
#include "Velmora/look/Palette.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/look/Tokens.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;
class UserDefaults;
class VLFolderWatch;

// The live look of a suite app: the one object every view reads for its colours, fonts, spacing,
// corners, background picture and theme. It keeps the user's choice in user defaults under a key
// prefix ("look." for the shared look) and follows the suite's shared look file, so that every
// suite app shows the same look.
//
// Every write of a look field runs that field's after-set step, also when the value is unchanged:
// the key is written, the look is applied (unless a batch holds it) and `changed()` is emitted.
// Views connect to `changed()` and read the object again. Main thread only.
class Look final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY changed)
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY changed)
    Q_PROPERTY(double glass READ glass WRITE setGlass NOTIFY changed)
    Q_PROPERTY(double tint READ tint WRITE setTint NOTIFY changed)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY changed)
    Q_PROPERTY(double contrast READ contrast WRITE setContrast NOTIFY changed)
    Q_PROPERTY(double radiusScale READ radiusScale WRITE setRadiusScale NOTIFY changed)
    Q_PROPERTY(double density READ density WRITE setDensity NOTIFY changed)
    // The optional texts bind as variants: an invalid (null) variant is the absent value.
    Q_PROPERTY(QVariant ownAccent READ ownAccentValue WRITE setOwnAccentValue NOTIFY changed)
    Q_PROPERTY(QVariant ownBg READ ownBgValue WRITE setOwnBgValue NOTIFY changed)
    Q_PROPERTY(QVariant ownInk READ ownInkValue WRITE setOwnInkValue NOTIFY changed)
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY changed)
    Q_PROPERTY(double imageBlur READ imageBlur WRITE setImageBlur NOTIFY changed)
    Q_PROPERTY(double imageVeil READ imageVeil WRITE setImageVeil NOTIFY changed)
    Q_PROPERTY(QString fontID READ fontID WRITE setFontID NOTIFY changed)
    Q_PROPERTY(QString working READ working WRITE setWorking NOTIFY changed)
    Q_PROPERTY(bool together READ together WRITE setTogether NOTIFY changed)

public:
    using OptionalText = std::optional<QString>;

    // The persisted fields, in the order of their defaults keys.
    enum class Field {
        Style,
        Hue,
        Glass,
        Tint,
        Theme,
        TextScale,
        Contrast,
        RadiusScale,
        Density,
        Together,
        OwnAccent,
        OwnBg,
        OwnInk,
        Image,
        ImageBlur,
        ImageVeil,
        FontID,
        Working,
    };
    static constexpr int fieldCount = 18;
    // The key word after the prefix ("style", "hue", …, "text" for the text scale).
    static QString keySuffix(Field field);

    Look(UserDefaults &defaults, const QString &keyPrefix, QObject *parent = nullptr);
    ~Look() override;

    // The process-wide look: standard user defaults, prefix "look.", joined to the shared look
    // file. Built on first use, on the main thread, and kept for the process.
    static Look &shared();

    UserDefaults &userDefaults() const { return m_d; }
    QString prefix() const { return m_prefix; }
    QString key(Field field) const { return m_prefix + keySuffix(field); }

    QString style() const { return m_style; }
    double hue() const { return m_hue; }
    double glass() const { return m_glass; }
    double tint() const { return m_tint; }
    QString theme() const { return m_theme; }
    double textScale() const { return m_textScale; }
    double contrast() const { return m_contrast; }
    double radiusScale() const { return m_radiusScale; }
    double density() const { return m_density; }
    OptionalText ownAccent() const { return m_ownAccent; }
    OptionalText ownBg() const { return m_ownBg; }
    OptionalText ownInk() const { return m_ownInk; }
    OptionalText image() const { return m_image; }
    double imageBlur() const { return m_imageBlur; }
    double imageVeil() const { return m_imageVeil; }
    QString fontID() const { return m_fontID; }
    QString working() const { return m_working; }
    bool together() const { return m_together; }
    bool daylight() const { return m_daylight; }
    bool hasPicture() const { return m_image.has_value(); }

    // The decoded background picture; a null image when there is none.
    QImage backdrop() const { return m_backdrop; }

    void setStyle(const QString &value);
    void setHue(double value);
    void setGlass(double value);
    void setTint(double value);
    void setTheme(const QString &value);
    void setTextScale(double value);
    void setContrast(double value);
    void setRadiusScale(double value);
    void setDensity(double value);
    void setOwnAccent(const OptionalText &value);
    void setOwnBg(const OptionalText &value);
    void setOwnInk(const OptionalText &value);
    void setImage(const OptionalText &value);
    void setImageBlur(double value);
    void setImageVeil(double value);
    void setFontID(const QString &value);
    void setWorking(const QString &value);
    void setTogether(bool value);

    // Called at the end of every `apply` that is not held by a batch.
    void setOnApply(std::function<void()> action) { m_onApply = std::move(action); }

    // Sets many fields as one change: while a batch lives, `apply` does nothing (each field's
    // key is still written); when the outermost batch ends the look is applied once. The hold
    // always clears, also when the batch is left early.
    class Batch
    {
    public:
        explicit Batch(Look &look);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        Look &m_look;
        bool m_outer;
    };
    bool isHolding() const { return m_holding; }

    // Makes the current fields visible: palettes, application appearance, `onApply`.
    void apply();

    // The theme shown now: "light" or "dark" when the own background or the theme "auto"
    // decides it, else the stored theme word.
    QString shownTheme() const;
    // Light or dark for the shown themes "light" and "dark"; absent (follow the system) otherwise.
    enum class ColorScheme { Light, Dark };
    std::optional<ColorScheme> colorScheme() const;

    // Adopts the app's row of the per-app tokens: its defaults, presets and set name; seeds the
    // look from the defaults when the app never stored a style; then takes the shared look.
    void configure(const QString &app);

    // The style's two colours: "custom" from the hue, else the style row's colours.
    static std::pair<VLRGB, VLRGB> rgbPair(const QString &style, double hue);
    // The second accent made from an own accent: its OKLCH hue turned by +0.7 radians at the same
    // lightness and chroma.
    static VLRGB partner(const VLRGB &a);
    // Hue, saturation and value (0 to 1) to sRGB.
    static VLRGB hsv(double h, double s, double v);

    // Following the shared look file.
    void joinEnvironment();
    void pullEnvironment(bool force);
    void publishEnvironment();
    bool isJoined() const { return m_watcher != nullptr; }

    // Presets, skin sets, undo and own looks.
    VLLookChoice snapshotChoice() const;
    QString choiceKey() const;
    void use(const VLLookChoice &choice);
    void use(const VLPreset &preset);
    bool isOn(const VLPreset &preset) const;
    QList<VLSkinSet> sets() const;
    void reset();
    void markUndo();
    bool canUndo() const;
    void undo();
    bool isDefault() const;
    bool isTuneDefault() const;
    bool isPlusDefault() const;
    void saveMine(const QString &name);
    void removeMine(const QString &name);
    void reloadMine();

    QList<VLPreset> presets() const { return m_presets; }
    QList<VLSkinSet> extraSets() const { return m_extraSets; }
    void setExtraSets(const QList<VLSkinSet> &sets);
    std::optional<QString> appName() const { return m_appName; }
    VLLookDefaults lookDefaults() const { return m_defaults; }
    std::optional<VLLookChoice> undoChoice() const { return m_undoChoice; }
    void setUndoChoice(const std::optional<VLLookChoice> &choice);
    QList<VLMyLook> mine() const { return m_mine; }
    // Modification time (ns since 1970) of the shared look file when this look last took or wrote it.
    std::optional<qint64> lastSeen() const { return m_lastSeen; }

    // Recomputes day or night from the clock; applies when it changed and the theme is "auto".
    void tickDaylight();
    // Day is 07:00 up to 19:59 local time.
    static bool isDaylightHour(int hour) { return hour >= 7 && hour <= 19; }
    // The clock behind the day/night rule; an empty function restores the real clock.
    static void setClockForTesting(std::function<QDateTime()> clock);

    // Derived sizes. Sizes are logical pixels (the platform's points).
    enum class FontDesign { Default, Rounded, Serif, Monospaced };
    // The system font of size × text scale (nearest whole pixel, halves away from zero) and the
    // weight; the default design becomes the look's own font family, any other design is kept.
    QFont font(double size, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::Default) const;
    QFont body() const { return font(13); }
    FontDesign fontDesign() const;
    static FontDesign fontDesign(const QString &designWord);
    double size(double x) const;
    double space(double x) const { return x * m_density; }
    double corner(double x) const { return x * m_radiusScale; }
    double stroke() const { return m_contrast + 1; }
    // The opacity at which the background picture is drawn: full until the glass level passes
    // (1 − veil) × 0.9, then fading linearly to 0.2 at glass 0.9.
    double backdropOpacity() const;

    // Live colours of the palette roles; each follows the look and the appearance it is drawn in.
    // Some roles are shared on purpose: accent2 gives the accent, fill2 gives fillA, and
    // surface, raised and line give the page background, so the gradient is flat.
    static const VLLiveColor &textColor();
    static const VLLiveColor &accentColor();
    static const VLLiveColor &accent2Color();
    static const VLLiveColor &fillColor();
    static const VLLiveColor &fill2Color();
    static const VLLiveColor &surfaceColor();
    static const VLLiveColor &raisedColor();
    static const VLLiveColor &lineColor();
    static const VLLiveColor &dimColor();
    static const VLLiveColor &faintColor();
    const VLLiveColor &text() const { return textColor(); }
    const VLLiveColor &accent() const { return accentColor(); }
    const VLLiveColor &accent2() const { return accent2Color(); }
    const VLLiveColor &fill() const { return fillColor(); }
    const VLLiveColor &surface() const { return surfaceColor(); }
    const VLLiveColor &raised() const { return raisedColor(); }
    const VLLiveColor &line() const { return lineColor(); }
    const VLLiveColor &faint() const { return faintColor(); }
    const VLLiveColor &dim() const { return dimColor(); }

    // The two accent colours: of the given style, else of the own accent, else of the look's style.
    std::pair<QColor, QColor> pair(const std::optional<QString> &style = std::nullopt) const;
    static std::pair<QColor, QColor> pair(const QString &style, double hue);
    // Top-leading to bottom-trailing, in the item's own box: fill to fill2 for an appearance, and
    // the two accent colours of `pair()`.
    QLinearGradient gradient(bool dark) const;
    QLinearGradient vivid() const;
    // Text readable on a chip of `background` at opacity `soft`.
    VLLiveColor readable(const QColor &background, double soft) const;
    // A copy of the current light or dark palette.
    VLPalette palette(bool dark) const;
    // The palette a preset would give on top of the given look values.
    static VLPalette palette(const VLPreset &preset, bool dark, const QString &style, double hue, double glass,
        double tint, double contrast);
    // How see-through the window is: 1 minus the light palette's scrim.
    double glassOn() const;

signals:
    void changed();

private:
    template<typename T> void setField(T &member, const T &value, Field field)
    {
        member = value;
        afterSet(field);
    }
    void afterSet(Field field);
    void writeKey(Field field);
    void readAll();
    void loadBackdrop();
    void rebuild();
    static QDateTime now();

    QVariant ownAccentValue() const { return toVariant(m_ownAccent); }
    QVariant ownBgValue() const { return toVariant(m_ownBg); }
    QVariant ownInkValue() const { return toVariant(m_ownInk); }
    QVariant imageValue() const { return toVariant(m_image); }
    void setOwnAccentValue(const QVariant &value) { setOwnAccent(fromVariant(value)); }
    void setOwnBgValue(const QVariant &value) { setOwnBg(fromVariant(value)); }
    void setOwnInkValue(const QVariant &value) { setOwnInk(fromVariant(value)); }
    void setImageValue(const QVariant &value) { setImage(fromVariant(value)); }
    static QVariant toVariant(const OptionalText &text) { return text ? QVariant(*text) : QVariant(); }
    static OptionalText fromVariant(const QVariant &value);

    UserDefaults &m_d;
    const QString m_prefix;
    QString m_style;
    double m_hue = 0.72;
    double m_glass = 0;
    double m_tint = 0;
    QString m_theme;
    double m_textScale = 1;
    double m_contrast = 0;
    double m_radiusScale = 1;
    double m_density = 1;
    OptionalText m_ownAccent;
    OptionalText m_ownBg;
    OptionalText m_ownInk;
    OptionalText m_image;
    double m_imageBlur = 0;
    double m_imageVeil = 0.5;
    QString m_fontID;
    QString m_working;
    QImage m_backdrop;
    bool m_daylight = true;
    bool m_together = true;
    std::function<void()> m_onApply;
    QList<VLSkinSet> m_extraSets;
    std::optional<QString> m_appName;
    QList<VLPreset> m_presets;
    VLLookDefaults m_defaults;
    bool m_holding = false;
    std::optional<VLLookChoice> m_undoChoice;
    QList<VLMyLook> m_mine;
    std::optional<qint64> m_lastSeen;
    QTimer *m_watcher = nullptr;
    std::unique_ptr<VLFolderWatch> m_fileWatch;
};
