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
// value differs from its default. Every change is written through the module's shared settings at
// once; the controls always show the values in force.
class VLModuleSettingsSection : public QWidget
{
    Q_OBJECT
public:
    VLModuleSettingsSection(const VLText &title, std::shared_ptr<VLModuleSettings> settings, QWidget *parent = nullptr);

    std::optional<QString> problem() const { return m_problem; }
    // Writes one value as a control does; a refused or unsaved value shows the problem line.
    void write(const QString &key, const VLValue &value);
    // Puts every setting back to its default.
    void resetAll();

protected:
    bool event(QEvent *event) override;

private:
    QWidget *rowFor(const VLSetting &setting);
    void setProblem(const std::optional<QString> &problem);
    void refresh();
    void restyle();

    std::shared_ptr<VLModuleSettings> m_settings;
    std::optional<QString> m_problem;
    QList<std::function<void()>> m_readers; // each puts its control on the value in force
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
