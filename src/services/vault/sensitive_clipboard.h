#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;

// A password put on the clipboard: marked for clipboard managers as a secret
// they must not keep, and taken off again after kClearAfterMs when the
// clipboard still holds it (text the user copied since is left alone). The
// deadline is read through the clock seam.
class SensitiveClipboard : public QObject
{
    Q_OBJECT
public:
    static constexpr int kClearAfterMs = 30'000;
    static constexpr const char *kHintFormat = "x-kde-passwordManagerHint";

    static SensitiveClipboard &instance();

    void copy(const QString &secret);
    // Clears the clipboard when the deadline has passed and it still holds
    // the secret; else waits on for what is left. The timer calls it.
    void checkExpiry();
    bool isArmed() const { return !_secret.isEmpty(); }

private:
    explicit SensitiveClipboard(QObject *parent = nullptr);

    QTimer *_timer;
    QString _secret;
    QDateTime _deadline;
};
