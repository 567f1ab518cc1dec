/*
 * Supplies the window's wording as pairs of a Russian and an English form, and picks one at each
 * call. Nothing is cached here, so a view that keeps a returned string keeps its language too.
 * L::t takes the Russian form first and the English second; both are plain QStrings, so swapped
 * arguments would still compile. WindowModel takes the toggle titles of the diagnostics list from
 * here.
 */
#include "Parcelo/main/engine/WindowTexts.h"

#include "Parcelo/main/engine/Lang.h"

QString WindowText::tabHome()
{
    return L::t(QStringLiteral("Главная"), QStringLiteral("Home"));
}
QString WindowText::tabAppearance()
{
    return L::t(QStringLiteral("Оформление"), QStringLiteral("Appearance"));
}
QString WindowText::tabAbout()
{
    return L::t(QStringLiteral("О программе"), QStringLiteral("About"));
}
// Same words as tabAppearance() but a separate text, so a change to one leaves the other as it
// was.
QString WindowText::appearanceTitle()
{
    return L::t(QStringLiteral("Оформление"), QStringLiteral("Appearance"));
}

// The name shown to the user is translated, whereas the application name set in main() is the same
// in both languages.
QString WindowText::appName()
{
    return L::t(QStringLiteral("Тосслайн"), QStringLiteral("Tossline"));
}

QString WindowText::aboutText()
{
    return L::t(QStringLiteral("Помощник AirDrop: видимость, быстрая отправка и диагностика «не видит»."),
        QStringLiteral("AirDrop helper: visibility, quick sending and “can't see my Mac” diagnostics."));
}

QStringList WindowText::aboutLines()
{
    // L::t picks between single strings, so a whole list needs its own branch on L::ru(). Both
    // lists hold three lines in the same order; a line added to one needs its partner in the
    // other.
    if (L::ru())
        return {
            QStringLiteral("Это помощник. Сам AirDrop — служба Apple, программа её не заменяет и протокол не меняет."),
            QStringLiteral("Всё работает только на вашем Маке, ничего не уходит в интернет."),
            QStringLiteral("В Finder: правый клик по файлу → Службы → «Отправить через Тосслайн»."),
        };
    return {
        QStringLiteral("This is a helper. AirDrop itself is an Apple service; Tossline doesn't replace it or change "
                       "its protocol."),
        QStringLiteral("Everything stays on your Mac — nothing is sent to the internet."),
        QStringLiteral("In Finder: right-click a file → Services → “Send via Tossline”."),
    };
}

QString WindowText::check()
{
    return L::t(QStringLiteral("Проверить"), QStringLiteral("Check"));
}
QString WindowText::sendTitle()
{
    return L::t(QStringLiteral("Отправить"), QStringLiteral("Send"));
}
QString WindowText::visibilityTitle()
{
    return L::t(QStringLiteral("Видимость и приём"), QStringLiteral("Visibility & receiving"));
}
QString WindowText::historyTitle()
{
    return L::t(QStringLiteral("История отправок"), QStringLiteral("Send history"));
}

QString WindowText::footnote()
{
    // Adjacent literals are joined into one string by the compiler, so each piece that breaks
    // between words must keep its trailing space.
    return L::t(
        QStringLiteral("Помощник не заменяет AirDrop: передачу делает системная служба Apple. Программа лишь "
                       "переключает её настройки, открывает системное окно отправки и подсказывает, что починить."),
        QStringLiteral(
            "Tossline doesn't replace AirDrop: Apple's system service does the transfer. The app only switches "
            "its settings, opens the system share sheet and suggests fixes."));
}

QString WindowText::receiveText()
{
    return L::t(
        QStringLiteral("Принимает файлы сама macOS: появится уведомление «Принять». Держите экран разблокированным."),
        QStringLiteral("macOS receives files itself — you'll see an “Accept” alert. Keep the screen unlocked."));
}

QString WindowText::finderAirDrop()
{
    return L::t(QStringLiteral("AirDrop в Finder"), QStringLiteral("AirDrop in Finder"));
}
QString WindowText::openDownloads()
{
    return L::t(QStringLiteral("Открыть «Загрузки»"), QStringLiteral("Open Downloads"));
}

QString WindowText::dropHeadline()
{
    return L::t(QStringLiteral("Перетащите файлы сюда или на значок в строке меню"),
        QStringLiteral("Drop files here or onto the menu bar icon"));
}

QString WindowText::dropCaption()
{
    return L::t(
        QStringLiteral("Откроется системное окно AirDrop — в нём все устройства рядом. Файлов можно несколько."),
        QStringLiteral("The system AirDrop window opens with all devices nearby. Multiple files are fine."));
}

QString WindowText::chooseFiles()
{
    return L::t(QStringLiteral("Выбрать файлы…"), QStringLiteral("Choose Files…"));
}

QString WindowText::diagnosticsTitle()
{
    return L::t(QStringLiteral("Диагностика: почему не видит"), QStringLiteral("Diagnostics: why it can't see"));
}

QString WindowText::noProblems()
{
    return L::t(QStringLiteral("Проблем не найдено."), QStringLiteral("No problems found."));
}

QString WindowText::showAllChecks(qsizetype count)
{
    // QString::number ignores the locale and adds no group separators, so 1200 is written "1200".
    const QString n = QString::number(count);
    // Both forms are put together before L::t picks one. A count of 7 gives "Show all checks (7)";
    // WindowModel passes the number of all checks, the ok ones included, not the number of hidden
    // rows.
    return L::t(QStringLiteral("Показать все проверки (") + n + QLatin1Char(')'),
        QStringLiteral("Show all checks (") + n + QLatin1Char(')'));
}

// The other half of the toggle, used while the list is expanded; it carries no count.
QString WindowText::hideOtherChecks()
{
    return L::t(QStringLiteral("Скрыть остальные проверки"), QStringLiteral("Hide other checks"));
}

QString WindowText::nothingSent()
{
    return L::t(QStringLiteral("Пока ничего не отправляли."), QStringLiteral("Nothing sent yet."));
}
QString WindowText::clearHistory()
{
    return L::t(QStringLiteral("Очистить"), QStringLiteral("Clear"));
}
QString WindowText::sendAgain()
{
    return L::t(QStringLiteral("Ещё раз"), QStringLiteral("Again"));
}
