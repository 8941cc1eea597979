/*
 * Serves texts in two independent ways. S::tx() looks a text up for the locale its S carries,
 * using a Korean translator that is never installed in the application, while
 * installAppTranslations() switches what tr() and the default QLocale give. A language switch
 * therefore needs both that call and an S made with the new locale.
 */
#include "l10n/strings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace {

// Our texts, Korean. Loaded once and never changed after: threads may read it.
const QTranslator &koreanTexts()
{
    // A failed load leaves the translator empty; its lookups then yield empty strings and tx()
    // shows the English source.
    static const std::unique_ptr<QTranslator> texts = [] {
        auto t = std::make_unique<QTranslator>();
        if (!t->load(QStringLiteral(":/i18n/zarvo_ko.qm")))
            qWarning("The Korean texts are missing from this build");
        return t;
    }();
    return *texts;
}

} // namespace

QString appLocaleName(AppLocale locale)
{
    return locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en");
}

void installAppTranslations(AppLocale locale)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // Owned by the application object, so they outlive every window and go
    // with it.
    static QPointer<QTranslator> ours;
    static QPointer<QTranslator> qts;
    // Both are null on the first call and again after the application object that owned them is
    // destroyed; new ones are then made. Otherwise they are taken out first, so English leaves
    // neither in place and choosing Korean again does not install them twice.
    if (ours && qts) {
        QCoreApplication::removeTranslator(ours);
        QCoreApplication::removeTranslator(qts);
    } else {
        ours = new QTranslator(app);
        qts = new QTranslator(app);
    }
    if (locale == AppLocale::ko) {
        QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
        if (ours->load(QStringLiteral(":/i18n/zarvo_ko.qm")))
            QCoreApplication::installTranslator(ours);
        if (qts->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qts);
    } else {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
}

QString S::tx(const char *context, const char *source, const char *disambiguation, int n) const
{
    if (locale == AppLocale::ko) {
        const QString text = koreanTexts().translate(context, source, disambiguation, n);
        if (!text.isEmpty())
            return text;
    }
    QString text = QString::fromUtf8(source);
    if (n >= 0)
        text.replace(QLatin1String("%n"), QString::number(n));
    return text;
}

QString S::priorityUrgent() const { return tx("Strings", "Urgent"); }
QString S::priorityDeadline() const { return tx("Strings", "Due Soon"); }
QString S::priorityToday() const { return tx("Strings", "Today"); }
QString S::priorityScheduled() const { return tx("Strings", "Scheduled"); }
QString S::prioritySomeday() const { return tx("Strings", "Someday"); }
QString S::priorityUnclear() const { return tx("Strings", "Needs Review"); }

QString S::itemsDetected(int n) const
{
    // The number goes in front in both languages, as in "3 items", so a translation has to carry
    // its own leading space if it needs one.
    return QString::number(n) + tx("Strings", " items");
}

QString S::cycleActive(int n) const
{
    return QString::number(n) + tx("Strings", " active");
}
