#pragma once

#include "l10n/strings.h"
#include "platform/desktop_notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

// Notices shown inside the window, for a desktop where neither a
// notification service nor a tray takes them: each one stays in the
// window's bottom right corner, with the same title and text, until the user
// closes it, so that a reminder that fires while nobody looks is still there
// when they come back. The stack grows upwards and never reaches the top of
// the window, where the top bar and the settings panel's header keep their
// buttons: a notice there hid the settings button until it was closed.
class NoticeToasts : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMargin = 16;
    // The top of the window the notices leave free: the top bar (54 px) and
    // the settings panel's header under it (61 px), with some air.
    static constexpr int kClearTop = 128;

    explicit NoticeToasts(QWidget *window);

    void setLook(bool dark, AppLocale locale);
    // Adds one notice on top of those still standing.
    void add(const QString &title, const QString &body);
    int count() const;
    // The titles and texts standing, newest first.
    QStringList texts() const;
    // The notifier the notification service falls back to last.
    std::shared_ptr<DesktopNotifier> notifier();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void restyle();

    QVBoxLayout *_column;
    bool _dark = false;
    AppLocale _locale = AppLocale::en;
};
