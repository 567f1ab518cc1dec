#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Tells the module's views that the language flag changed, so that visible texts follow at once.
class GlassL10nNotifier final : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

// The glass module's own texts: written in Russian, which is also the key of the English table.
// The module keeps its own language flag, apart from the suite's text tables.
namespace GlassL10n {

// Initially true exactly when the first preferred language starts with "ru" (false for an empty
// list); the app sets it at launch, before the module shows anything.
bool ru();
void setRu(bool on); // on the main thread; `notifier().changed` follows a real change
GlassL10nNotifier &notifier();

// Forget the flag, so that it is computed again from the preferred languages (tests only).
void resetForTesting();

// Russian text → English text.
const QHash<QString, QString> &en();

// The text to show for a Russian text: itself while `ru` is on, else its English row, else itself.
QString text(const QString &russian);

} // namespace GlassL10n
