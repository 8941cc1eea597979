// Writes the preference store as fast as it can until it is killed; the
// storage test kills it at random moments to prove writes are atomic.
#include "services/core/preference_store.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PreferenceStore store(QString::fromLocal8Bit(argv[1]));
    store.load();
    const QString big(4000, QLatin1Char('x'));
    for (qint64 i = 0;; ++i) {
        store.setString(QStringLiteral("zarvo_memo_text"), big + QString::number(i));
        store.setInt(QStringLiteral("counter"), i);
        store.flush();
    }
}
