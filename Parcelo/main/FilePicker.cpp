#include "Parcelo/main/FilePicker.h"

#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int placePathRole = Qt::UserRole + 1;

// The folder the panel opened last, so that the next opening in this run starts there.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

FilePickerDialog::FilePickerDialog(const QString &confirmTitle, QWidget *parent)
    : QDialog(parent)
    , m_model(new QFileSystemModel(this))
    , m_places(new QTreeWidget)
    , m_list(new QListView)
    , m_up(new QToolButton)
    , m_path(new QLineEdit)
    , m_confirm(new QPushButton(confirmTitle))
    , m_cancel(new QPushButton(cancelText()))
{
    setObjectName(QStringLiteral("picker"));
    setWindowTitle(titleText());
    setModal(true);
    resize(640, 420);
    setMinimumSize(420, 300);

    // Files and folders, hidden ones left out as a file manager does by default.
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    m_model->setReadOnly(true);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        if (QDir::cleanPath(path) == m_folder)
            emit folderLoaded(m_folder);
    });

    m_up->setObjectName(QStringLiteral("picker.up"));
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setAutoRaise(true);
    connect(m_up, &QToolButton::clicked, this, &FilePickerDialog::goUp);

    m_path->setObjectName(QStringLiteral("picker.path"));
    m_path->installEventFilter(this);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_up);
    top->addWidget(m_path, 1);

    m_places->setObjectName(QStringLiteral("picker.places"));
    // One column as wide as the side bar: a long folder name ends in an ellipsis.
    m_places->setHeaderHidden(true);
    m_places->setRootIsDecorated(false);
    m_places->setColumnCount(1);
    m_places->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_places->setTextElideMode(Qt::ElideRight);
    const QString home = QDir::homePath();
    addPlace(QFileInfo(home).fileName().isEmpty() ? home : QFileInfo(home).fileName(), home);
    const QList<std::pair<QStandardPaths::StandardLocation, QString>> places {
        { QStandardPaths::DesktopLocation, L::t(QStringLiteral("Рабочий стол"), QStringLiteral("Desktop")) },
        { QStandardPaths::DocumentsLocation, L::t(QStringLiteral("Документы"), QStringLiteral("Documents")) },
        { QStandardPaths::DownloadLocation, L::t(QStringLiteral("Загрузки"), QStringLiteral("Downloads")) },
    };
    for (const auto &[location, label] : places) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty() && QDir::cleanPath(path) != QDir::cleanPath(home) && QFileInfo(path).isDir())
            addPlace(label, path);
    }
    addPlace(L::t(QStringLiteral("Компьютер"), QStringLiteral("Computer")), QDir::rootPath());
    connect(m_places, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { setFolder(item->data(0, placePathRole).toString()); });

    m_list->setObjectName(QStringLiteral("picker.list"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListView::activated, this, &FilePickerDialog::open);
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FilePickerDialog::updateConfirm);
    // A new listing replaces the rows: what was selected in the old folder no longer counts.
    connect(m_model, &QFileSystemModel::rootPathChanged, this, &FilePickerDialog::updateConfirm);

    auto *split = new QSplitter;
    split->addWidget(m_places);
    split->addWidget(m_list);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ 150, 470 });
    split->setChildrenCollapsible(false);

    m_confirm->setObjectName(QStringLiteral("picker.confirm"));
    m_confirm->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("picker.cancel"));
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    buttons->addButton(m_confirm, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!chosen().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(up, &QShortcut::activated, this, &FilePickerDialog::goUp);
    auto *back = new QShortcut(QKeySequence(Qt::Key_Backspace), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(back, &QShortcut::activated, this, &FilePickerDialog::goUp);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    const QString start = lastFolder().isEmpty() ? home : lastFolder();
    if (!setFolder(start))
        setFolder(home);
    m_list->setFocus();
    updateConfirm();
}

QString FilePickerDialog::titleText()
{
    return L::t(QStringLiteral("Выбор файлов для отправки"), QStringLiteral("Choose Files to Send"));
}

QString FilePickerDialog::cancelText()
{
    return L::t(QStringLiteral("Отменить"), QStringLiteral("Cancel"));
}

void FilePickerDialog::addPlace(const QString &label, const QString &path)
{
    auto *item = new QTreeWidgetItem(m_places, QStringList { label });
    item->setData(0, placePathRole, QDir::cleanPath(path));
    item->setToolTip(0, QDir::toNativeSeparators(path));
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
}

bool FilePickerDialog::setFolder(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir() || !info.isReadable())
        return false;
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    m_list->clearSelection();
    m_list->setRootIndex(m_model->setRootPath(m_folder));
    m_model->sort(0, Qt::AscendingOrder);
    m_path->setText(QDir::toNativeSeparators(m_folder));
    m_up->setEnabled(!QDir(m_folder).isRoot());
    for (int i = 0; i < m_places->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_places->topLevelItem(i);
        item->setSelected(item->data(0, placePathRole).toString() == m_folder);
    }
    lastFolder() = m_folder;
    updateConfirm();
    return true;
}

QList<QUrl> FilePickerDialog::chosen() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    const QModelIndex root = m_list->rootIndex();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&root](const QModelIndex &i) { return i.parent() != root; }),
        rows.end());
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<QUrl> urls;
    for (const QModelIndex &index : std::as_const(rows))
        urls << QUrl::fromLocalFile(m_model->filePath(index));
    return urls;
}

bool FilePickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // Return never falls through to the default button: typed paths and folders are opened, not
    // sent along with whatever happens to be selected.
    if (watched == m_path) {
        pathEntered();
        return true;
    }
    if (watched == m_list) {
        const QList<QUrl> urls = chosen();
        if (urls.size() == 1 && QFileInfo(urls.first().toLocalFile()).isDir())
            setFolder(urls.first().toLocalFile());
        else if (!urls.isEmpty())
            accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FilePickerDialog::goUp()
{
    QDir dir(m_folder);
    if (dir.cdUp())
        setFolder(dir.absolutePath());
}

void FilePickerDialog::open(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (m_model->isDir(index)) {
        setFolder(m_model->filePath(index));
        return;
    }
    // A double click on a file sends the selection it belongs to.
    if (!chosen().isEmpty())
        accept();
}

void FilePickerDialog::pathEntered()
{
    const QString typed = QDir::fromNativeSeparators(m_path->text().trimmed());
    QString path = typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))
        ? QDir::homePath() + typed.mid(1)
        : typed;
    if (QFileInfo(path).isRelative())
        path = QDir(m_folder).filePath(path);
    if (!setFolder(path))
        m_path->setText(QDir::toNativeSeparators(m_folder));
}

void FilePickerDialog::updateConfirm()
{
    m_confirm->setEnabled(!chosen().isEmpty());
}

namespace FilePicker {

namespace {

Picker &testPicker()
{
    static Picker picker;
    return picker;
}

} // namespace

std::optional<QList<QUrl>> pick(const QString &confirmTitle)
{
    FilePickerDialog dialog(confirmTitle);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> urls = dialog.chosen();
    if (urls.isEmpty())
        return std::nullopt;
    return urls;
}

void pickAndSend(Sender &sender)
{
    const auto chosen
        = testPicker() ? testPicker()() : pick(L::ru() ? QStringLiteral("Отправить") : QStringLiteral("Send"));
    if (chosen)
        sender.send(*chosen);
}

void pickAndSend()
{
    pickAndSend(Sender::shared());
}

void setPickerForTesting(Picker picker)
{
    testPicker() = std::move(picker);
}

} // namespace FilePicker
