#pragma once

#include "platform/desktop_notifier.h"

#include <QList>
#include <QString>

// A notifier that answers as told and keeps what it was asked to show.
class RecordingNotifier : public DesktopNotifier
{
public:
    struct Shown
    {
        QString appId;
        QString title;
        QString body;
    };

    explicit RecordingNotifier(bool takes = true)
        : takes(takes)
    {
    }

    QCoro::Task<bool> notify(QString appId, QString title, QString body) override
    {
        shown.append(Shown{appId, title, body});
        co_return takes;
    }
    QCoro::Task<bool> reachable() override { co_return takes; }

    bool takes;
    QList<Shown> shown;
};
