/*
 * Trades data with a widget host through files in one folder. The summary goes out through
 * updateSummary, which creates the folder when needed and replaces the file in one step. Quick
 * adds and the launch mode come in through take, which claims a file by renaming it, reads the
 * claimed copy and deletes it; the two consume methods only decode what it hands back. Failures
 * are logged and never reach the caller as anything but an empty answer.
 */
#include "folder_home_widget.h"

#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

FolderHomeWidget::FolderHomeWidget(QString folder)
    : _folder(std::move(folder))
{
}

QString FolderHomeWidget::summaryPath() const
{
    return QDir(_folder).filePath(QStringLiteral("summary.json"));
}

QString FolderHomeWidget::quickAddsPath() const
{
    return QDir(_folder).filePath(QStringLiteral("quick_adds.txt"));
}

QString FolderHomeWidget::launchModePath() const
{
    return QDir(_folder).filePath(QStringLiteral("launch_mode.txt"));
}

void FolderHomeWidget::updateSummary(const HomeWidgetSummary &summary)
{
    if (!QDir().mkpath(_folder)) {
        zlog("HomeWidget", QStringLiteral("Cannot create ") + _folder);
        return;
    }
    // The bytes go to a temporary file that replaces the old summary only at commit(), so a failed
    // open or write leaves the previous summary in place.
    QSaveFile file(summaryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(summary.toJson()) < 0 || !file.commit())
        zlog("HomeWidget", QStringLiteral("Summary not written: ") + file.errorString());
}

std::optional<QByteArray> FolderHomeWidget::take(const QString &path) const
{
    // No file is the usual case, nothing having been handed over, so it is not logged.
    if (!QFile::exists(path))
        return std::nullopt;
    // The random suffix gives each take its own target, since QFile::rename refuses a name that
    // exists.
    const QString claimed = path + QStringLiteral(".taking-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!QFile::rename(path, claimed)) {
        zlog("HomeWidget", QStringLiteral("Cannot take ") + path);
        return std::nullopt;
    }
    QFile file(claimed);
    std::optional<QByteArray> bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else
        zlog("HomeWidget", QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    file.close();
    file.remove();
    return bytes;
}

std::optional<QString> FolderHomeWidget::consumeInitialQuickAddMode()
{
    const std::optional<QByteArray> bytes = take(launchModePath());
    if (!bytes)
        return std::nullopt;
    const QString mode = QString::fromUtf8(*bytes).trimmed();
    // A file with nothing but white space counts as no launch mode, the same as an absent one.
    if (mode.isEmpty())
        return std::nullopt;
    return mode;
}

QStringList FolderHomeWidget::consumePendingQuickAdds()
{
    const std::optional<QByteArray> bytes = take(quickAddsPath());
    if (!bytes)
        return {};
    // Trimming only decides whether a line is blank; the line itself keeps its indentation.
    // "milk\r\n\n  eggs\n" gives "milk" and "  eggs": the carriage return goes, and so do the
    // empty middle line and the empty piece after the last newline.
    QStringList lines;
    for (QString line : QString::fromUtf8(*bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A blank line in the file is the file's layout, not a memo line.
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}
