#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QMimeData;

// Puts text or files on the system clipboard for one paste and puts back
// what was there before. Needs a desktop session (a QGuiApplication).
// Throws std::runtime_error without one.
class ClipboardOffer
{
public:
    // Keeps a copy of every format now on the clipboard.
    ClipboardOffer();
    ~ClipboardOffer();
    ClipboardOffer(const ClipboardOffer &) = delete;
    ClipboardOffer &operator=(const ClipboardOffer &) = delete;

    void offerText(const QString &text);
    // As a "text/uri-list" of file URLs, the form file managers paste.
    void offerFiles(const QStringList &paths);
    // Whether a program has read the latest offer.
    bool taken() const { return *_taken; }

    // Puts the kept content back (once; later calls do nothing).
    void restore();
    // The offer stays on the clipboard after this object ends.
    void keepOffer() { _restored = true; }

private:
    void offer(QMimeData *data);

    std::unique_ptr<QMimeData> _previous;
    std::shared_ptr<bool> _taken;
    bool _restored = false;
};
