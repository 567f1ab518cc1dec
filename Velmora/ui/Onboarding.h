#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>

class QPushButton;
class UserDefaults;
class VLLabel;

// One first-run page: a symbol, a title and a text. Every page made gets a new identity.
struct VLOnboardingPage {
    QUuid id;
    QString symbol;
    QString title;
    QString text;

    VLOnboardingPage(const QString &symbol, const QString &title, const QString &text);
    friend bool operator==(const VLOnboardingPage &, const VLOnboardingPage &) = default;
};

// Whether an app's first-run pages were already seen: a bool under "vl.onboarded." and the app's
// name, true once the pages were skipped or finished.
namespace VLOnboarding {

QString key(const QString &app);
// True while the flag is not set (absent counts as not set).
bool needed(const QString &app, UserDefaults &defaults);
void done(const QString &app, UserDefaults &defaults);
// Removes the flag, so that the pages are needed again.
void reset(const QString &app, UserDefaults &defaults);

} // namespace VLOnboarding

// The first-run pages of an app: the page's symbol, title and text, the page dots, a skip button
// and a next button that reads "start" on the last page. Skipping or finishing stores the flag in
// the standard user defaults and calls `onFinish`; the app removes the view. Pages only go
// forward. Return presses the main button.
class VLOnboardingView : public QWidget
{
    Q_OBJECT
public:
    VLOnboardingView(const QString &app, const QList<VLOnboardingPage> &pages, std::function<void()> onFinish,
        QWidget *parent = nullptr);

    // The index of the page on show.
    int index() const { return m_index; }
    const QList<VLOnboardingPage> &pages() const { return m_pages; }

private:
    void next();
    void finish();
    void showPage();

    const QString m_app;
    const QList<VLOnboardingPage> m_pages;
    const std::function<void()> m_onFinish;
    int m_index = 0;

    QWidget *m_page;
    QWidget *m_symbol;
    VLLabel *m_title;
    VLLabel *m_text;
    QWidget *m_dots;
    QPushButton *m_skip;
    QPushButton *m_main;
};
