#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFileSystemModel;
class QLineEdit;
class QSortFilterProxyModel;
class QTreeView;
class QTreeWidget;
class QPushButton;
class QToolButton;

// The open panel of "Send Files…" and "Choose Files…": files and folders side by side with the
// desktop's icons, their sizes and kinds, any of them chosen together (Ctrl and Shift extend the
// selection), and a confirm button that sends whatever is selected, folders included. A double
// click opens a folder; on a file it confirms. Hidden items (dot files and ~/Library) are left out
// as the platform's open panel does; Ctrl+H shows them. Typing "/" or "~" in the list starts a
// path in the location field: Return there opens the folder or selects the file typed, and a
// further Return sends the selection.
class FilePickerDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FilePickerDialog(const QString &confirmTitle, QWidget *parent = nullptr);

    // The folder whose items are listed.
    QString folder() const { return m_folder; }
    // Lists another folder; false (and nothing changes) when `path` is not a readable folder.
    bool setFolder(const QString &path);

    // The selected items, in the order the list shows them.
    QList<QUrl> chosen() const;

    QTreeView *list() const { return m_list; }
    // The file system, and the rows the list shows of it (hidden ones left out).
    QFileSystemModel *model() const { return m_model; }
    QSortFilterProxyModel *shown() const { return m_shown; }
    // The list's row of a path; invalid when it is not shown.
    QModelIndex rowOf(const QString &path) const;

    // Whether hidden items are listed (Ctrl+H).
    bool showsHidden() const { return m_showHidden; }
    void setShowsHidden(bool show);
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLineEdit *pathField() const { return m_path; }

    // Texts of the panel, in the app's language.
    static QString titleText();
    static QString cancelText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The listing of the current folder is complete.
    void folderLoaded(const QString &path);

private:
    void goUp();
    void open(const QModelIndex &index);
    void pathEntered();
    // Selects the item at `path` in the listed folder once its row is there.
    void select(const QString &path);
    void selectPending();
    void updateConfirm();
    void addPlace(const QString &label, const QString &path);

    QFileSystemModel *m_model;
    QSortFilterProxyModel *m_shown;
    QTreeWidget *m_places;
    QTreeView *m_list;
    QToolButton *m_up;
    QLineEdit *m_path;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    QString m_folder;
    QString m_pendingSelect;
    bool m_showHidden = false;
};

class Sender;

namespace FilePicker {

// Runs the panel modally; the chosen items, or nothing when the person cancels.
std::optional<QList<QUrl>> pick(const QString &confirmTitle);

// Lets the person choose items in the panel ("Send") and sends what was chosen.
void pickAndSend(Sender &sender);
void pickAndSend();

// What the panel gives; tests replace the modal dialog (empty: the real panel).
// A file's size as the list shows it, in the app's language: "1 byte", "5 байт", "1.5 MB", "1,5 МБ".
QString sizeText(qint64 bytes, bool russian);

using Picker = std::function<std::optional<QList<QUrl>>()>;
void setPickerForTesting(Picker picker);

} // namespace FilePicker
