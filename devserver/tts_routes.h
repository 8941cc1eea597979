#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class DevServer;

// Speech synthesis as the stand-in plays it.
//
//   POST /api/ai/tts   bearer; {"text", "voice"} -> audio/mpeg: a short MP3
//        of silence kept beside the stand-in (assets/tts_silence.mp3). A
//        reply scripted under "tts" (reply_script.h) answers instead, for
//        failures and empty bodies. Every accepted body is recorded.
class TtsStandIn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    struct Request
    {
        QString account;
        QJsonObject body;
    };
    const QList<Request> &requests() const { return _requests; }
    void record(const QString &account, const QJsonObject &body) { _requests.append({account, body}); }

    // The bytes every unscripted request is answered with.
    static QByteArray silenceMp3();

private:
    QList<Request> _requests;
};

void addTtsRoutes(DevServer &server);
TtsStandIn &ttsStandIn(DevServer &server);
