/*
 * Runs a modal file dialog and hands what was chosen to a sender. A file system model feeds a
 * filtering proxy whose rows the list shows, so an index has to be mapped before it is used on the
 * other model. The side bar, the location field, opening a folder in the list and the up commands
 * change folder through setFolder(), which keeps m_folder, the list's root, the side bar and the
 * field in step. Rows can arrive later, so a typed file waits in m_pendingSelect until its row
 * exists. chosen() reads the selection, both for the result and for enabling the confirm button.
 */
#include "Parcelo/main/FilePicker.h"

#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Each side bar item keeps its cleaned path under this role, apart from the label, which may be
// translated.
constexpr int placePathRole = Qt::UserRole + 1;

// The values follow QFileSystemModel's own column order, so they can't be renumbered here alone.
enum Column { nameColumn = 0, sizeColumn = 1, kindColumn = 2, dateColumn = 3 };

// The rows of the file system the list shows: hidden items left out unless asked for (dot files
// are left out by the file system's filter, the home's Library folder here), with the column
// titles and kinds in the app's language.
class ShownFiles final : public QSortFilterProxyModel
{
public:
    // The Library path is cleaned once here so that filterAcceptsRow() can compare it with a row's
    // cleaned path as a plain string.
    explicit ShownFiles(QFileSystemModel *files, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_files(files)
        , m_library(QDir::cleanPath(QDir::homePath() + QStringLiteral("/Library")))
    {
        setSourceModel(files);
    }

    void setShowsHidden(bool show)
    {
        // The flag is set first because invalidateFilter() makes the proxy judge its rows again,
        // and filterAcceptsRow() reads it.
        m_showHidden = show;
        invalidateFilter();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Row headers, other roles and the date column, which the list hides, keep the base
        // class's answer.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QSortFilterProxyModel::headerData(section, orientation, role);
        switch (section) {
        case nameColumn:
            return L::t(QStringLiteral("Имя"), QStringLiteral("Name"));
        case sizeColumn:
            return L::t(QStringLiteral("Размер"), QStringLiteral("Size"));
        case kindColumn:
            return L::t(QStringLiteral("Тип"), QStringLiteral("Kind"));
        default:
            return QSortFilterProxyModel::headerData(section, orientation, role);
        }
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Other roles, such as the icon, and the name and date columns pass through unchanged;
        // only the shown text of size and kind is replaced.
        if (role != Qt::DisplayRole || (index.column() != kindColumn && index.column() != sizeColumn))
            return QSortFilterProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        // A folder's size stays blank, as its contents are not added up.
        if (index.column() == sizeColumn)
            return m_files->isDir(source) ? QString() : FilePicker::sizeText(m_files->size(source), L::ru());
        if (m_files->isDir(source))
            return L::t(QStringLiteral("Папка"), QStringLiteral("Folder"));
        // The kind by the name's extension: nothing is read from the file. The type database
        // names it in the desktop's language, used when that is the app's (its untranslated
        // names are English); else the extension itself names it.
        const QString name = m_files->fileName(source.siblingAtColumn(nameColumn));
        const QMimeType type = m_mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const QLocale::Language desktop = QLocale().language();
        const bool sameLanguage
            = L::ru() ? desktop == QLocale::Russian : (desktop == QLocale::English || desktop == QLocale::C);
        // The default type means the database doesn't know the extension, so its description would
        // say nothing useful about the file.
        if (!type.isDefault() && sameLanguage)
            return type.comment();
        // Only the part after the last dot counts in this fallback: "backup.tar.gz" gives "GZ
        // file", and a name without an extension gives plain "File".
        const QString suffix = QFileInfo(name).suffix().toUpper();
        if (suffix.isEmpty())
            return L::t(QStringLiteral("Файл"), QStringLiteral("File"));
        return L::t(QStringLiteral("Файл ") + suffix, suffix + QStringLiteral(" file"));
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        if (m_showHidden)
            return true;
        // The proxy asks this about rows at any depth, so the full path is compared, not the name:
        // a folder called Library elsewhere stays listed.
        const QModelIndex index = m_files->index(row, nameColumn, parent);
        return QDir::cleanPath(m_files->filePath(index)) != m_library;
    }

private:
    QFileSystemModel *m_files;
    QString m_library;
    QMimeDatabase m_mimes;
    bool m_showHidden = false;
};

// The desktop's icons for files and folders (its theme, else the style's).
QFileIconProvider &icons()
{
    // Kept for the whole run because a model holds only a pointer to its icon provider and doesn't
    // own it; the models of later dialogs share this one.
    static QFileIconProvider provider;
    return provider;
}

// The folder the panel opened last, so that the next opening in this run starts there.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString FilePicker::sizeText(qint64 bytes, bool russian)
{
    if (bytes < 1000) {
        if (!russian)
            return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
        // Russian picks the noun by the last digit, except for 12 to 14, which need the last two:
        // 22 gives "22 байта", while 12 and 112 give "12 байт" and "112 байт".
        const qint64 tens = bytes % 100;
        const qint64 ones = bytes % 10;
        const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
        return QString::number(bytes) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
    }
    // Decimal units, one decimal place below ten units, as file managers show them.
    static const char *const english[] = { "KB", "MB", "GB", "TB", "PB" };
    // Both unit tables have five entries in the same order, since one index, unit, serves either
    // language.
    static const char16_t *const russianUnits[] = { u"КБ", u"МБ", u"ГБ", u"ТБ", u"ПБ" };
    double value = double(bytes) / 1000;
    int unit = 0;
    // The test uses the value rounded to one decimal place, so 999,990 bytes (999.99 KB) moves up
    // a unit and reads "1 MB". The limit of 4 keeps unit inside the tables; larger sizes stay in
    // petabytes.
    while (std::round(value * 10) / 10 >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    const QLocale numbers(russian ? QLocale::Russian : QLocale::English);
    // Rounding comes before the choice here too: 9,940 bytes gives "9.9 KB", but 9,960 rounds to
    // 10.0 and so reads "10 KB", without a decimal.
    const int decimals = std::round(value * 10) / 10 < 10 ? 1 : 0;
    QString number = numbers.toString(value, 'f', decimals);
    // A zero decimal is dropped, so 2,000 bytes reads "2 KB". The ending to look for depends on
    // the locale's decimal sign, a comma in Russian.
    if (decimals && number.endsWith(russian ? QStringLiteral(",0") : QStringLiteral(".0")))
        number.chop(2);
    return number + QLatin1Char(' ')
        + (russian ? QString::fromUtf16(russianUnits[unit]) : QString::fromLatin1(english[unit]));
}

FilePickerDialog::FilePickerDialog(const QString &confirmTitle, QWidget *parent)
    : QDialog(parent)
    , m_model(new QFileSystemModel(this))
    , m_shown(new ShownFiles(m_model, this))
    , m_places(new QTreeWidget)
    , m_list(new QTreeView)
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
    m_model->setIconProvider(&icons());
    // Listings finish asynchronously, so one for a folder already left can still arrive; it is
    // ignored by comparing with m_folder. The switch to hidden items happens only while they are
    // off, so a path that never gets a row can't trigger it again and again.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        if (QDir::cleanPath(path) != m_folder)
            return;
        // A hidden item that was typed out is shown, then selected.
        if (!m_pendingSelect.isEmpty() && !rowOf(m_pendingSelect).isValid() && !m_showHidden)
            setShowsHidden(true);
        emit folderLoaded(m_folder);
    });

    m_up->setObjectName(QStringLiteral("picker.up"));
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setAutoRaise(true);
    connect(m_up, &QToolButton::clicked, this, &FilePickerDialog::goUp);

    m_path->setObjectName(QStringLiteral("picker.path"));
    // The filter catches Return here before the dialog can pass it to the default button.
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
    // A home at the root of the file system has no folder name, so its full path serves as the
    // label.
    addPlace(QFileInfo(home).fileName().isEmpty() ? home : QFileInfo(home).fileName(), home);
    const QList<std::pair<QStandardPaths::StandardLocation, QString>> places {
        { QStandardPaths::DesktopLocation, L::t(QStringLiteral("Рабочий стол"), QStringLiteral("Desktop")) },
        { QStandardPaths::DocumentsLocation, L::t(QStringLiteral("Документы"), QStringLiteral("Documents")) },
        { QStandardPaths::DownloadLocation, L::t(QStringLiteral("Загрузки"), QStringLiteral("Downloads")) },
    };
    for (const auto &[location, label] : places) {
        const QString path = QStandardPaths::writableLocation(location);
        // A location that is unset or missing gets no row, nor does one that is the home itself,
        // which already has its row.
        if (!path.isEmpty() && QDir::cleanPath(path) != QDir::cleanPath(home) && QFileInfo(path).isDir())
            addPlace(label, path);
    }
    addPlace(L::t(QStringLiteral("Компьютер"), QStringLiteral("Computer")), QDir::rootPath());
    // The result is not checked: if the folder has since gone, setFolder() returns false and the
    // listing stays as it was.
    connect(m_places, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { setFolder(item->data(0, placePathRole).toString()); });

    m_list->setObjectName(QStringLiteral("picker.list"));
    m_list->setModel(m_shown);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformRowHeights(true);
    m_list->setRootIsDecorated(false);
    // Folders are opened by moving the list's root, not by unfolding them in place, so the visible
    // rows are all direct children of m_folder.
    m_list->setItemsExpandable(false);
    m_list->setColumnHidden(dateColumn, true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(sizeColumn, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(kindColumn, QHeaderView::Interactive);
    m_list->header()->resizeSection(kindColumn, 130);
    m_list->header()->setSectionsMovable(false);
    connect(m_list, &QTreeView::activated, this, &FilePickerDialog::open);
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FilePickerDialog::updateConfirm);
    // A pending item may get its row by insertion or by a layout change, so both signals retry the
    // selection; with nothing pending the call returns at once.
    connect(m_shown, &QAbstractItemModel::rowsInserted, this, &FilePickerDialog::selectPending);
    connect(m_shown, &QAbstractItemModel::layoutChanged, this, &FilePickerDialog::selectPending);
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
    // The selection is checked again at the moment of confirming, so the dialog isn't accepted
    // with nothing chosen.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!chosen().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(up, &QShortcut::activated, this, &FilePickerDialog::goUp);
    // Limited to the list itself, so that Backspace in the location field still erases text.
    auto *back = new QShortcut(QKeySequence(Qt::Key_Backspace), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(back, &QShortcut::activated, this, &FilePickerDialog::goUp);
    auto *hidden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(hidden, &QShortcut::activated, this, [this] { setShowsHidden(!m_showHidden); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    // The folder remembered from an earlier opening may have been removed or become unreadable;
    // setFolder() then refuses it and the home is listed instead.
    const QString start = lastFolder().isEmpty() ? home : lastFolder();
    if (!setFolder(start))
        setFolder(home);
    // Focus starts in the list, where "/" and "~" are caught to begin a path.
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
    // Stored cleaned because setFolder() finds the current place by comparing this string with
    // m_folder.
    item->setData(0, placePathRole, QDir::cleanPath(path));
    item->setToolTip(0, QDir::toNativeSeparators(path));
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
}

bool FilePickerDialog::setFolder(const QString &path)
{
    // All checks come before the first change, so a refused path leaves the folder, selection and
    // remembered folder untouched.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir() || !info.isReadable())
        return false;
    // Set before the model is given its new root, since the directoryLoaded handler accepts only
    // the folder named here.
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    // A selection still waiting belongs to the old folder. This also fixes the order for callers:
    // select() has to come after setFolder(), or its request is lost.
    m_pendingSelect.clear();
    m_list->clearSelection();
    m_list->setRootIndex(m_shown->mapFromSource(m_model->setRootPath(m_folder)));
    m_model->sort(0, Qt::AscendingOrder);
    m_path->setText(QDir::toNativeSeparators(m_folder));
    m_up->setEnabled(!QDir(m_folder).isRoot());
    // A folder that isn't one of the places leaves the side bar with nothing selected.
    for (int i = 0; i < m_places->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_places->topLevelItem(i);
        item->setSelected(item->data(0, placePathRole).toString() == m_folder);
    }
    // Remembered on each successful change, so even a cancelled dialog decides where the next one
    // starts.
    lastFolder() = m_folder;
    updateConfirm();
    return true;
}

QModelIndex FilePickerDialog::rowOf(const QString &path) const
{
    // The result is also invalid while the item's row hasn't been loaded yet, which
    // selectPending() relies on to keep waiting.
    return m_shown->mapFromSource(m_model->index(QDir::cleanPath(path)));
}

void FilePickerDialog::setShowsHidden(bool show)
{
    // The dialog's flag, the model's filter and the proxy's flag have to agree: dot files depend
    // on the model and the Library folder on the proxy.
    m_showHidden = show;
    m_model->setFilter(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs | (show ? QDir::Hidden : QDir::Filters()));
    // The cast holds because the constructor makes m_shown a ShownFiles; the header knows only the
    // base class, as the derived one is local to this file.
    static_cast<ShownFiles *>(m_shown)->setShowsHidden(show);
    // The root is mapped afresh because the new filters can add or remove the row of the listed
    // folder itself, or of a folder above it.
    m_list->setRootIndex(m_shown->mapFromSource(m_model->index(m_folder)));
    updateConfirm();
}

QList<QUrl> FilePickerDialog::chosen() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    const QModelIndex root = m_list->rootIndex();
    // Rows under another parent are leftovers from a different folder and must not be sent.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&root](const QModelIndex &i) { return i.parent() != root; }),
        rows.end());
    // The selection model promises no particular order, so rows are sorted by position: items
    // picked as rows 5, 2, 3 come out as 2, 3, 5.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<QUrl> urls;
    for (const QModelIndex &index : std::as_const(rows))
        urls << QUrl::fromLocalFile(m_model->filePath(m_shown->mapToSource(index)));
    return urls;
}

bool FilePickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *press = static_cast<QKeyEvent *>(event);
    // A path typed into the list goes to the location field, as in the desktop's file dialogs.
    if (watched == m_list && (press->text() == QLatin1String("/") || press->text() == QLatin1String("~"))) {
        m_path->setText(press->text());
        m_path->setFocus(Qt::ShortcutFocusReason);
        // Focus given for a shortcut selects the whole text, and the next typed character would
        // then replace the "/" or "~".
        m_path->deselect();
        m_path->setCursorPosition(int(m_path->text().size()));
        return true;
    }
    const int key = press->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // Return never falls through to the default button: typed paths and folders are opened, not
    // sent along with whatever happens to be selected.
    if (watched == m_path) {
        pathEntered();
        return true;
    }
    if (watched == m_list) {
        // A single selected folder is opened, while one file or several items, folders among them,
        // confirm the dialog. With nothing selected the key is swallowed. Sending a single folder
        // is left to the confirm button.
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
    // At the root cdUp() fails and nothing happens; an unreadable parent is refused by
    // setFolder().
    if (dir.cdUp())
        setFolder(dir.absolutePath());
}

void FilePickerDialog::open(const QModelIndex &shownIndex)
{
    if (!shownIndex.isValid())
        return;
    // The view gives an index of the proxy, which the file system model can't use until it is
    // mapped.
    const QModelIndex index = m_shown->mapToSource(shownIndex);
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
    // Only "~" alone or before a slash stands for the home: "~/Music" becomes the home path plus
    // "/Music", while "~name" is taken as an ordinary relative name.
    QString path = typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))
        ? QDir::homePath() + typed.mid(1)
        : typed;
    // A relative path counts from the listed folder, not from the process's working directory.
    if (QFileInfo(path).isRelative())
        path = QDir(m_folder).filePath(path);
    const QFileInfo typedItem(path);
    // A folder is opened itself; for a file its parent is opened, and the file is selected only
    // once that has succeeded.
    if (typedItem.isDir() ? setFolder(path) : (typedItem.exists() && setFolder(typedItem.absolutePath()))) {
        if (!typedItem.isDir())
            select(typedItem.absoluteFilePath());
        // Back in the list: a further Return sends what is selected there.
        m_list->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // A path that can't be opened changes nothing, and the field goes back to the current folder.
    m_path->setText(QDir::toNativeSeparators(m_folder));
}

void FilePickerDialog::select(const QString &path)
{
    m_pendingSelect = QDir::cleanPath(path);
    // Tried at once, because the row may already be loaded and then no model signal would follow.
    selectPending();
}

void FilePickerDialog::selectPending()
{
    if (m_pendingSelect.isEmpty())
        return;
    // The listing comes from a background thread: the row may not be there yet.
    const QModelIndex row = rowOf(m_pendingSelect);
    if (!row.isValid())
        return;
    // Cleared as soon as the row is found, so that later insertions don't pull the selection back
    // to this item.
    m_pendingSelect.clear();
    // The Rows flag takes in the whole row, which chosen() needs, since selectedRows() counts only
    // rows selected in every column.
    m_list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(row);
    updateConfirm();
}

void FilePickerDialog::updateConfirm()
{
    m_confirm->setEnabled(!chosen().isEmpty());
}

namespace FilePicker {

namespace {

Picker &testPicker()
{
    // An empty function tests as false, which is how pickAndSend() knows to run the real panel.
    static Picker picker;
    return picker;
}

} // namespace

std::optional<QList<QUrl>> pick(const QString &confirmTitle)
{
    FilePickerDialog dialog(confirmTitle);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog lives until this function returns, so its selection can still be read after
    // exec() has closed it.
    const QList<QUrl> urls = dialog.chosen();
    if (urls.isEmpty())
        return std::nullopt;
    return urls;
}

void pickAndSend(Sender &sender)
{
    const auto chosen
        = testPicker() ? testPicker()() : pick(L::ru() ? QStringLiteral("Отправить") : QStringLiteral("Send"));
    // A cancelled choice has no value, and the sender is then not called at all.
    if (chosen)
        sender.send(*chosen);
}

void pickAndSend()
{
    pickAndSend(Sender::shared());
}

void setPickerForTesting(Picker picker)
{
    // Passing an empty function brings the real panel back.
    testPicker() = std::move(picker);
}

} // namespace FilePicker
