#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The desktop clipboard's images. A fresh instance serves one grab; the
// image is saved as a BMP file in the clipboard folder under the
// application-support folder.
class DesktopClipboardService
{
public:
    // Tests point the folder elsewhere; empty means the default one.
    explicit DesktopClipboardService(QString folder = {});

    // The image on the clipboard now, saved; none when it holds no image or
    // the file cannot be written.
    QCoro::Task<std::optional<QString>> grabNow();

    static QString defaultFolder();

private:
    QString _folder;
};
