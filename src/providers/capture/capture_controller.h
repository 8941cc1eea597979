#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class DesktopClipboardService;
class QTimer;
class ShareReceiverService;
class ZarvoProvider;

// Named intervals of the image intake; tests shorten them.
struct CaptureTimings
{
    int countdownTickMs = 50;   // sixty running ticks make the 3 s countdown
    int statusClearMs = 3000;   // the notice text goes this long after a run
};

// Copied and shared images become work: the clipboard watcher, the pending
// image with its countdown, the AI reading and the items it yields (memo
// lines, tasks with a kept copy of the image, calendar events, alarms) or
// the agent action a command asks for.
class CaptureController : public QObject
{
    Q_OBJECT
public:
    explicit CaptureController(ZarvoProvider &provider);
    ~CaptureController() override;

    ShareReceiverService &shareReceiver() const { return *_shareReceiver; }
    DesktopClipboardService &desktopClipboard() const { return *_desktopClipboard; }

    // ---- the pending image and its countdown
    std::optional<QString> pendingSharedImage() const { return _pendingSharedImage; }
    double shareCountdown() const { return _shareCountdown; }
    // The share status says the image could not be analyzed.
    bool shareFailed() const { return _shareFailed; }
    bool shareCountdownPaused() const { return _shareCountdownPaused; }
    QTimer *shareCountdownTimer() const { return _shareCountdownTimer; }

    QCoro::Task<> handleSharedImage(QString path);
    void _startShareCountdown(const QString &path);
    void _countdownTick(const QString &path);
    void pauseShareCommandTimer();
    void resumeShareCommandTimer();
    void submitShareCommand(const std::optional<QString> &command);

    // ---- the run
    QCoro::Task<> _executeSharedImage(QString path, std::optional<QString> command);
    QCoro::Task<std::optional<QString>> _copySharedImageToPermanent(QString path, QString taskId);
    QCoro::Task<> _handleShareAgentAction(QString action, QJsonObject result);
    // How the analysis is reached; tests answer without the proxy.
    using Analyzer = std::function<QCoro::Task<QJsonObject>(QString, std::optional<QString>)>;
    void setAnalyzer(Analyzer analyzer) { _analyzer = std::move(analyzer); }

    // The folder of the kept image copies.
    QString taskImagesFolder() const { return _taskImagesFolder; }
    void setTaskImagesFolder(const QString &folder) { _taskImagesFolder = folder; }
    static QString defaultTaskImagesFolder();

    // The chat message of the "notion" and "agent" actions: the leading
    // line, then the text read from the image as quoted material.
    static QString quotedImageText(const QString &lead, const QString &text);
    // The memo line cleaning of an item.
    static QString cleanMemoLine(const QString &text);
    // What makes two pictures the same one: a digest of the file's bytes;
    // empty when the file cannot be read.
    static QByteArray imageContentKey(const QString &path);
    // How many taken pictures are remembered in a run.
    static constexpr int kTakenImagesKept = 200;

    // ---- the clipboard watcher
    bool clipboardWatchEnabled() const { return _clipboardWatchEnabled; }
    QCoro::Task<> setClipboardWatchEnabled(bool enabled);
    // Start-up: the share target; what it receives opens like a copied image.
    void initShareReceiver();
    // Start-up: reads the setting and watches when it is on.
    void startWatchingAtStartup();
    // Teardown: stops the watcher; the countdown is left alone.
    void dispose();

    CaptureTimings &timings() { return _timings; }

Q_SIGNALS:
    // A running countdown tick: only the sheet shows the progress, so the
    // twenty ticks a second reach it alone instead of every view of the state.
    void countdownChanged();

private:
    void startWatching();
    void setStatus(const std::optional<QString> &status, bool processing, bool failed = false);
    bool _shareFailed = false;
    void clearStatusLater();
    void forgetTaken(const QByteArray &key);
    // Makes the memo lines and tasks; answers the status text of the end.
    QCoro::Task<std::optional<QString>> applyItems(QJsonArray items, QString summary, QString path);

    ZarvoProvider &_provider;
    std::unique_ptr<ShareReceiverService> _shareReceiver;
    DesktopClipboardService *_desktopClipboard;
    Analyzer _analyzer;
    CaptureTimings _timings;
    QString _taskImagesFolder;

    std::optional<QString> _pendingSharedImage;
    double _shareCountdown = 0.0;
    QTimer *_shareCountdownTimer = nullptr;
    bool _shareCountdownPaused = false;
    bool _clipboardWatchEnabled = false;
    // The pictures taken in this run, by content, and the content of each
    // picture waiting for its run.
    QList<QByteArray> _takenImages;
    QHash<QString, QByteArray> _keyOfPath;
};
