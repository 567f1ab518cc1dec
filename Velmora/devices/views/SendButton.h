#pragma once

#include <QWidget>

#include <optional>

class VLGlyph;
class VLLabel;
class VLSendCapsule;
class VLSendPanel;
class VLWorking;

// "📲 Отправить / Установить": the pill that opens and closes the send panel right below itself,
// with the number of the project's installs under way. Which panels are open lives in the
// install-elsewhere model, so every button of one project opens and closes together. Opening asks
// both models to refresh the project; closing only closes.
class VLSendButton final : public QWidget
{
    Q_OBJECT
public:
    VLSendButton(const std::optional<QString> &project, const QString &name, const std::optional<QString> &appPath,
        const std::optional<QString> &projectPath, const QString &via, QWidget *parent = nullptr);

    // The key of the panel: the project, or the app's name without one.
    QString key() const { return m_project.value_or(m_name); }
    // How many installs of the project run now.
    int running() const;
    bool isOpen() const;

    const std::optional<QString> &project() const { return m_project; }
    const std::optional<QString> &appPath() const { return m_appPath; }
    const std::optional<QString> &projectPath() const { return m_projectPath; }

    VLSendCapsule *button() const { return m_button; }
    VLSendPanel *panel() const { return m_panel; }

private:
    void toggle();
    void refresh();

    std::optional<QString> m_project;
    QString m_name;
    std::optional<QString> m_appPath;
    std::optional<QString> m_projectPath;
    QString m_via;

    VLSendCapsule *m_button;
    VLWorking *m_working;
    VLLabel *m_count;
    VLGlyph *m_chevronUp;
    VLGlyph *m_chevronDown;
    VLSendPanel *m_panel = nullptr;
};

// The send button for a project in the projects folder of the account's home.
class VLInstallElsewhereButton final : public QWidget
{
    Q_OBJECT
public:
    VLInstallElsewhereButton(
        const QString &project, const QString &name, const QString &via, QWidget *parent = nullptr);

    VLSendButton *sendButton() const { return m_button; }

private:
    VLSendButton *m_button;
};
