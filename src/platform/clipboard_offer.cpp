/*
 * Lends the clipboard to an offer and then gives back a copy of its former content. The
 * constructor takes the copy, offerText and offerFiles replace the content with data that raises a
 * shared flag when read, and restore, which the destructor also runs, puts the copy back.
 */
#include "platform/clipboard_offer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <stdexcept>

namespace {

QClipboard *board()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no clipboard without a desktop session");
    return QGuiApplication::clipboard();
}

// Notes when another program asks for the content.
class OfferData : public QMimeData
{
public:
    explicit OfferData(std::function<void()> taken)
        : _taken(std::move(taken))
    {
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        const QVariant value = QMimeData::retrieveData(mimeType, type);
        if (_taken)
            _taken();
        return value;
    }

private:
    std::function<void()> _taken;
};

} // namespace

ClipboardOffer::ClipboardOffer()
    : _previous(std::make_unique<QMimeData>())
    , _taken(std::make_shared<bool>(false))
{
    // Copied format by format because the clipboard's own object does not outlast the next
    // setMimeData.
    if (const QMimeData *now = board()->mimeData())
        for (const QString &format : now->formats())
            _previous->setData(format, now->data(format));
}

ClipboardOffer::~ClipboardOffer()
{
    restore();
}

void ClipboardOffer::offer(QMimeData *data)
{
    *_taken = false;
    board()->setMimeData(data); // the clipboard owns it from here
}

void ClipboardOffer::offerText(const QString &text)
{
    // The flag is captured as a shared pointer, not through this: after keepOffer the clipboard
    // can still hold the data when this object is gone.
    auto taken = _taken;
    auto *data = new OfferData([taken] { *taken = true; });
    data->setText(text);
    offer(data);
}

void ClipboardOffer::offerFiles(const QStringList &paths)
{
    auto taken = _taken;
    auto *data = new OfferData([taken] { *taken = true; });
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    offer(data);
}

void ClipboardOffer::restore()
{
    if (_restored)
        return;
    _restored = true;
    // Not board(), which throws: the destructor comes through here, perhaps after the application
    // object has gone.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (_previous->formats().isEmpty())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setMimeData(_previous.release());
}
