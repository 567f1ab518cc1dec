#pragma once

#include "Velmora/core/ProductModule.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class VLLabel;

// The settings of one module as a titled section: a control per declared setting, chosen by its
// kind, the red problem line of the last refused or unsaved change, and a reset button while any
// value differs from its default. A value the setting refuses shows its problem at once; the
// others are saved through the module's shared settings on a worker thread, one after another,
// a newer value of a key taking the place of one not yet saved. A control keeps what the user put
// in while its key is being saved, and shows the value in force once the save has landed.
class VLModuleSettingsSection : public QWidget
{
    Q_OBJECT
public:
    VLModuleSettingsSection(const VLText &title, std::shared_ptr<VLModuleSettings> settings, QWidget *parent = nullptr);
    ~VLModuleSettingsSection() override;

    std::optional<QString> problem() const { return m_problem; }
    // Writes one value as a control does; a refused or unsaved value shows the problem line.
    void write(const QString &key, const VLValue &value);
    // Puts every setting back to its default.
    void resetAll();
    // Whether a change of the key is waiting to be saved or being saved.
    bool saving(const QString &key) const;

protected:
    bool event(QEvent *event) override;

private:
    QWidget *rowFor(const VLSetting &setting);
    void setProblem(const std::optional<QString> &problem);
    void refresh();
    void restyle();
    void landed(const std::optional<QString> &problem);

    struct Saves;
    // Saves the waiting changes in order, on a pool thread, until none is left; each result is
    // handed to the section on the main thread.
    static void drain(const std::shared_ptr<Saves> &saves);

    std::shared_ptr<VLModuleSettings> m_settings;
    std::shared_ptr<Saves> m_saves;
    std::optional<QString> m_problem;
    QList<std::function<void()>> m_readers; // each puts its control on the value in force
    QStringList m_readerKeys; // the key of each reader
    VLLabel *m_problemLine;
    QPushButton *m_reset;
};

// The settings form of a product: one section per module that declares settings, in the order of
// the modules; a note when none does.
class VLModuleSettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Entry {
        QString id;
        VLText title;
        std::shared_ptr<VLModuleSettings> settings;
    };

    explicit VLModuleSettingsView(const VLModuleRegistry &registry, QWidget *parent = nullptr);
    explicit VLModuleSettingsView(const QList<VLModuleType> &types, QWidget *parent = nullptr);

    QList<Entry> modules() const { return m_modules; }

    // How a failed change reads in the problem line: "Error: " and the error's description.
    static QString problemText(const std::exception &error);

private:
    void build();

    QList<Entry> m_modules;
};
