// Writes the preference store as fast as it can until it is killed; the
// storage test kills it at random moments to prove that every key is left
// old or new. Each round writes, in one flush, a counter, a long text that
// is kept in pieces (edited in the middle, as typing does) and a short text,
// all made from the round's number, so the test can tell whether the three
// it reads back belong to the same round.
//   pref_writer STORE
#include "services/core/preference_store.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The same function stands in the test: the long text of round i.
QString longText(qint64 i)
{
    QString text(40'000, QLatin1Char('a'));
    for (qsizetype p = 0; p < text.size(); p += 97)
        text[p] = QChar(u'가' + char16_t((p / 97 + i) % 50));
    text[20'000] = QChar(u'0' + char16_t(i % 10));
    return text + QStringLiteral("#") + QString::number(i);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PreferenceStore store(QString::fromLocal8Bit(argv[1]));
    store.load();
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    const qint64 start = store.getInt(QStringLiteral("counter")).value_or(0) + 1;
    for (qint64 i = start;; ++i) {
        store.setString(QStringLiteral("zarvo_pages"), longText(i));
        store.setString(QStringLiteral("zarvo_memo_text"), QStringLiteral("memo ") + QString::number(i));
        store.setInt(QStringLiteral("counter"), i);
        store.waitForWrites();
    }
}
