#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ClipboardImageSource;
class QTimer;

// Named intervals of the clipboard watcher; tests shorten them.
struct ClipboardTimings
{
    int pollMs = 800;
    qint64 tempFileLifetimeSec = 600; // a saved bitmap lives at least this long
};

// Turns the bitmap on the clipboard into a BMP file under
// "zarvo_clipboard_tmp" and hands its path on: while watching, after every
// clipboard change that leaves a bitmap; on demand through grabNow(). The
// memo pad and the chat input grab with short-lived instances of their own.
class DesktopClipboardService : public QObject
{
public:
    // Tests point the folder and the clipboard elsewhere; an empty folder
    // means the default one, no source the desktop's clipboard.
    explicit DesktopClipboardService(QString folder = {}, ClipboardImageSource *source = nullptr,
                                     QObject *parent = nullptr);
    ~DesktopClipboardService() override;

    // Returns at once. A bitmap already on the clipboard is not taken; every
    // later change that leaves one calls back with the saved file's path.
    void startWatching(std::function<void(const QString &)> onImagePath);
    void stopWatching();
    bool isWatching() const { return _pollTimer != nullptr; }

    // The bitmap on the clipboard now, saved; none when the clipboard holds
    // none or another reader holds it. A block too short to be a bitmap or a
    // failing file operation throws std::runtime_error.
    QCoro::Task<std::optional<QString>> grabNow();
    QCoro::Task<std::optional<QString>> _saveClipboardDibToFile();
    // The same save without an event-loop turn, for callers that must
    // answer at once.
    std::optional<QString> saveClipboardDibNow();
    void _cleanOldTempFiles(const QString &folder) const;

    // One poll; the timer calls it.
    void _pollTick();

    // The 14-byte BMP file header for a bitmap block of this size (at least
    // 36 bytes; throws std::runtime_error below that).
    static QByteArray bmpFileHeader(const QByteArray &block);
    // Offset of the pixels in the file: 14, the header and the colour table.
    static quint32 pixelDataOffset(const QByteArray &block);

    quint32 lastSequence() const { return _lastSequence; }
    bool busy() const { return _busy; }
    QTimer *pollTimer() const { return _pollTimer; }
    QString folder() const { return _folder; }
    ClipboardTimings &timings() { return _timings; }

    static QString defaultFolder();

private:
    ClipboardImageSource &source();

    QString _folder;
    ClipboardImageSource *_source;
    ClipboardTimings _timings;
    QTimer *_pollTimer = nullptr;
    quint32 _lastSequence = 0;
    bool _busy = false;
    std::function<void(const QString &)> _onImagePath;
};
