#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A row that scrolls sideways without showing scroll bars, as tall as what it holds.
class SideScroll final : public QScrollArea
{
public:
    explicit SideScroll(QWidget *content)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setWidget(content);
        // The scroll area would fill the row with the window colour; the look shows through.
        content->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return { 0, widget()->sizeHint().height() }; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

QWidget *vlSideScroll(QWidget *content)
{
    return new SideScroll(content);
}

VLLookMineRow::VLLookMineRow(VLLookSettings &screen)
    : QWidget(&screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("lookMineRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *caption = new VLLabel(VL::t(QStringLiteral("look.mine")), this);
    caption->setObjectName(QStringLiteral("lookMineCaption"));
    caption->setFont(VLKitFonts::system(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption), QFont::DemiBold));
    caption->setInk(VLInk(VLInkLevel::secondary));
    column->addWidget(caption);

    auto *chips = new QWidget;
    m_chips = new QHBoxLayout(chips);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    m_add = new QPushButton(VL::t(QStringLiteral("look.mine.save")));
    m_add->setObjectName(QStringLiteral("lookMineAdd"));
    VLSecondaryButtonStyle::apply(m_add);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_naming = true;
        refresh();
        m_field->setFocus();
    });
    m_chips->addWidget(m_add);
    m_chips->addStretch(1);
    column->addWidget(vlSideScroll(chips));

    m_namingRow = new QWidget(this);
    m_namingRow->setObjectName(QStringLiteral("lookMineNaming"));
    auto *naming = new QHBoxLayout(m_namingRow);
    naming->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(m_namingRow);
    m_field->setObjectName(QStringLiteral("lookMineName"));
    m_field->setPlaceholderText(VL::t(QStringLiteral("look.mine.name")));
    // Return only ends editing; the name is saved by "OK".
    connect(m_field, &QLineEdit::returnPressed, m_field, &QWidget::clearFocus);
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_ok->setEnabled(!m_field->text().isEmpty()); });
    naming->addWidget(m_field, 1);
    m_ok = new QPushButton(QStringLiteral("OK"), m_namingRow);
    m_ok->setObjectName(QStringLiteral("lookMineOK"));
    VLPrimaryButtonStyle::apply(m_ok);
    m_ok->setEnabled(false);
    connect(m_ok, &QPushButton::clicked, this, &VLLookMineRow::save);
    naming->addWidget(m_ok);
    column->addWidget(m_namingRow);

    m_hint = new VLLabel(VL::t(QStringLiteral("look.mine.empty")), this);
    m_hint->setObjectName(QStringLiteral("lookMineHint"));
    m_hint->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_hint->setInk(Look::dimColor());
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);

    connect(&Look::shared(), &Look::changed, this, &VLLookMineRow::refresh);
    vlFollowLook(m_add, [this] { paintPlus(); });
    refresh();
}

bool VLLookMineRow::event(QEvent *event)
{
    // The scheme the row is drawn in is known for certain only once it is shown in its window.
    if (event->type() == QEvent::Show || event->type() == VLEnvironment::changeEvent())
        paintPlus();
    return QWidget::event(event);
}

void VLLookMineRow::paintPlus()
{
    // The symbol takes the colour of the button's text in the scheme it is drawn in.
    const bool dark = VLEnvironment::isDark(m_add);
    const QColor ink = Look::textColor().resolve(dark);
    m_add->setIcon(VLSymbolIcons::icon(QStringLiteral("plus"), ink));
    // The name field, too, is drawn in the row's scheme and the look's colours.
    VLField::style(m_field, dark);
}

QString VLLookMineRow::myName() const
{
    return m_field->text();
}

QStringList VLLookMineRow::chipNames() const
{
    return m_shown;
}

void VLLookMineRow::refresh()
{
    rebuildChips();
    const bool empty = Look::shared().mine().isEmpty();
    m_namingRow->setVisible(m_naming);
    m_hint->setVisible(!m_naming && empty);
}

void VLLookMineRow::rebuildChips()
{
    QStringList names;
    for (const VLMyLook &mine : Look::shared().mine())
        names << mine.name;
    if (names == m_shown)
        return;
    m_shown = names;
    // The chips stand before the add button.
    while (m_chips->count() > 2) {
        QLayoutItem *item = m_chips->takeAt(0);
        // A chip may be the one whose click brought us here: it goes once the click is over.
        if (QWidget *chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        auto *chip = new QPushButton(name);
        chip->setObjectName(QStringLiteral("lookMineChip"));
        VLSecondaryButtonStyle::apply(chip);
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(chip, &QPushButton::clicked, this, [name] {
            Look &look = Look::shared();
            for (const VLMyLook &mine : look.mine()) {
                if (mine.name == name) {
                    // A whole look at once: applied in one step and passed on to the other apps.
                    look.use(mine.choice);
                    look.publishEnvironment();
                    return;
                }
            }
        });
        connect(chip, &QWidget::customContextMenuRequested, this,
            [this, chip, name](const QPoint &at) { showMenu(name, chip->mapToGlobal(at)); });
        m_chips->insertWidget(i, chip);
    }
}

void VLLookMineRow::showMenu(const QString &name, const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("lookMineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(VL::t(QStringLiteral("look.mine.del")));
    remove->setObjectName(QStringLiteral("lookMineDelete"));
    // Removing a saved look leaves the shared look file alone.
    connect(remove, &QAction::triggered, this, [name] { Look::shared().removeMine(name); });
    menu->popup(at);
}

void VLLookMineRow::save()
{
    Look::shared().saveMine(m_field->text());
    m_field->clear();
    m_naming = false;
    refresh();
}
