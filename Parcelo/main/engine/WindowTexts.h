#pragma once

#include <QString>
#include <QStringList>

// The texts of the app's window, each in the app's language (Russian or English, L::ru()),
// chosen at the moment a view asks for it.
namespace WindowText {

// Tabs and the Appearance section
QString tabHome();
QString tabAppearance();
QString tabAbout();
QString appearanceTitle();

// About panel
QString appName();
QString aboutText();
QStringList aboutLines();

// Home screen
QString check();
QString sendTitle();
QString visibilityTitle();
QString historyTitle();
QString footnote();
QString receiveText();
QString finderAirDrop();
QString openDownloads();

// Drop zone
QString dropHeadline();
QString dropCaption();
QString chooseFiles();

// Diagnostics
QString diagnosticsTitle();
QString noProblems();
QString showAllChecks(qsizetype count);
QString hideOtherChecks();

// History
QString nothingSent();
QString clearHistory();
QString sendAgain();

} // namespace WindowText
