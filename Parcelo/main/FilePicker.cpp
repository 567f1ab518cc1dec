#include "Parcelo/main/FilePicker.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// Qt's own dialog lets a folder be opened or chosen, not both; this one shows files and folders,
// allows a mixed selection, and takes the selection as it stands when confirmed.
class FilesAndFoldersDialog final : public QFileDialog
{
public:
    explicit FilesAndFoldersDialog(const QString &confirmTitle)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::Directory);
        setDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
        setLabelText(QFileDialog::Accept, confirmTitle);
        for (auto *view : findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (auto *buttons = findChild<QDialogButtonBox *>()) {
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Open)) {
                disconnect(ok, nullptr, nullptr, nullptr);
                connect(ok, &QPushButton::clicked, this, &FilesAndFoldersDialog::takeSelection);
            }
        }
    }

    QList<QUrl> chosen;

private:
    void takeSelection()
    {
        chosen.clear();
        auto *view = findChild<QAbstractItemView *>(QStringLiteral("listView"));
        if (view && view->selectionModel()) {
            for (const QModelIndex &index : view->selectionModel()->selectedRows())
                chosen << QUrl::fromLocalFile(index.data(QFileSystemModel::FilePathRole).toString());
        }
        if (chosen.isEmpty()) {
            for (const QString &path : selectedFiles())
                chosen << QUrl::fromLocalFile(path);
        }
        QDialog::accept();
    }
};

} // namespace

namespace FilePicker {

std::optional<QList<QUrl>> pick(const QString &confirmTitle)
{
    FilesAndFoldersDialog dialog(confirmTitle);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen;
}

} // namespace FilePicker
