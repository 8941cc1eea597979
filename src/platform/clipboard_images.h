#pragma once

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include <memory>
#include <optional>

// The system clipboard as the screenshot watcher sees it: a sequence number
// that moves with every change, and the bitmap on it as a device-independent
// bitmap block (info header, colour table or masks, pixels). Reading follows
// the open / read / release order of the desktop clipboard: while one reader
// holds it open, a second open fails.
class ClipboardImageSource
{
public:
    virtual ~ClipboardImageSource() = default;

    virtual quint32 sequenceNumber() = 0;
    // False when another reader holds the clipboard.
    virtual bool open() = 0;
    // The bitmap block on the open clipboard; none when it holds no bitmap
    // or the block cannot be read.
    virtual std::optional<QByteArray> bitmapBlock() = 0;
    // Releases what open() took; harmless when nothing is held.
    virtual void close() = 0;

    // The process-wide source over the desktop session's clipboard. Needs a
    // QGuiApplication.
    static ClipboardImageSource &system();
};

// The Linux source: Qt's clipboard (X11 selections). The sequence number
// counts its change notices; the block is the image encoded as BMP without
// the 14-byte file header.
class QtClipboardImageSource : public ClipboardImageSource
{
public:
    QtClipboardImageSource();
    ~QtClipboardImageSource() override;

    quint32 sequenceNumber() override;
    bool open() override;
    std::optional<QByteArray> bitmapBlock() override;
    void close() override;
    // The block of an image: 32 bits a pixel, bottom-up, no file header.
    static std::optional<QByteArray> dibBlockOf(QImage image);

private:
    struct Watch;
    std::unique_ptr<Watch> _watch;
    bool _held = false;
};
