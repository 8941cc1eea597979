/*
 * Holds a spoken conversation over a WebSocket: it fetches a short-lived key from the back-end,
 * opens the speech socket with it, streams microphone audio out and plays the answers. connect()
 * must succeed before startStreaming() can. From then on _handleMessage() drives the session,
 * gathering audio, transcript and function calls until the event that completes them. Answers wait
 * in a queue and play one at a time from temporary WAV files, while _aiResponding mutes the
 * microphone. disconnect() reports the usage and then clears the session; dispose() also lets go
 * of player, recorder and files.
 */
#include "services/voice/openai_realtime_service.h"

#include "l10n/strings.h"
#include "platform/audio_capture.h"
#include "platform/audio_player.h"
#include "services/ai/zarvo_api_client.h"
#include "services/core/endpoints.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/text_cut.h"
#include "utils/url_utils.h"
#include "utils/wav.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtEndian>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorowebsocket.h>

#include <array>
#include <chrono>
#include <stdexcept>

namespace {

const QString kTokenPath = QStringLiteral("/api/ai/realtime-token");

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The key and the account token cross the network only encrypted: wss
// anywhere, plain ws to this machine alone (the local stand-in).
bool mayOpenSocket(const QUrl &url)
{
    // The rule for web addresses decides for sockets too: wss is checked as https and ws as http,
    // so both kinds of connection follow one policy.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("wss") && scheme != QLatin1String("ws"))
        return false;
    QUrl asHttp = url;
    asHttp.setScheme(scheme == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    return mayCarryBearerToken(asHttp);
}

} // namespace

OpenAIRealtimeService::OpenAIRealtimeService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
}

OpenAIRealtimeService::~OpenAIRealtimeService()
{
    // abort() drops the connection at once; a closing handshake would need turns of the event loop
    // that this object does not live to see.
    if (_socket)
        _socket->abort();
}

QUrl OpenAIRealtimeService::backendUrl() const
{
    // Looked up at call time, so a changed endpoint applies to the next request. An address set on
    // the service wins.
    return _backendUrl.isEmpty() ? Endpoints::current().backend : _backendUrl;
}

QUrl OpenAIRealtimeService::socketUrl() const
{
    return _socketUrl.isEmpty() ? Endpoints::current().realtimeSpeech : _socketUrl;
}

S OpenAIRealtimeService::lang() const
{
    // An unset korean callback counts as true.
    return S::of(!korean || korean());
}

void OpenAIRealtimeService::fail(const QString &message, UserErrorText::Cause cause)
{
    // Stored before the callback, so a handler can read the cause together with the message.
    lastErrorCause = cause;
    if (onError)
        onError(message);
}

void OpenAIRealtimeService::failMicrophone(const QString &message)
{
    // Kept apart from fail(): lastErrorCause is not touched, and the socket session goes on
    // without a microphone.
    zlog("Realtime", QStringLiteral("Microphone error: ") + message);
    if (onMicrophoneError)
        onMicrophoneError(message);
}

// Gives the key, or nullopt with the reason in lastError and its kind in _keyFailureCause;
// connect() builds the user's message from these two. If the service is destroyed during the wait,
// nullopt comes back and no member is touched.
QCoro::Task<std::optional<QString>> OpenAIRealtimeService::_getEphemeralToken(QString instructions)
{
    QPointer<OpenAIRealtimeService> self(this);
    _keyFailureCause = UserErrorText::Cause::unknown;
    try {
        const QUrl base = backendUrl();
        if (!mayCarryBearerToken(base))
            throw std::runtime_error(base.isEmpty() ? "no back-end address is set"
                                                    : "the back-end address must use https");
        QNetworkRequest request(Endpoints::join(base, kTokenPath));
        request.setRawHeader("Content-Type", "application/json");
        // The account token is optional: without one the request goes out with no Authorization
        // header, and the back-end decides.
        if (token && !token->isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setTransferTimeout(_timings.tokenRequestMs);
        const QJsonObject body{{str("voice"), str("alloy")}, {str("instructions"), instructions}};
        // The reply can be deleted during the wait, for instance together with its network
        // manager; the pointer then reads null instead of dangling.
        QPointer<QNetworkReply> reply = _network->post(request, compact(body));
        co_await reply.data();
        if (!self)
            co_return std::nullopt;
        if (!reply)
            throw std::runtime_error("request abandoned");
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        _keyFailureCause = UserErrorText::causeOfStatus(status);
        // No status means that no HTTP answer arrived. A cancelled request counts as a timeout,
        // because the transfer timeout set above ends a request in that way.
        if (status == 0) {
            if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
                _keyFailureCause = UserErrorText::Cause::timeout;
            throw std::runtime_error(reply->errorString().toStdString());
        }
        const QByteArray raw = reply->isOpen() ? reply->readAll() : QByteArray();
        const QJsonDocument doc = QJsonDocument::fromJson(raw);
        if (status == 200) {
            if (!doc.isObject())
                throw std::runtime_error("the key reply is not a JSON object");
            const QJsonValue key = doc.object().value(str("ephemeralKey"));
            // A missing or null key passes here and ends as an empty key below; a number or an
            // object is an error of its own.
            if (!key.isUndefined() && !key.isNull() && !key.isString())
                throw std::runtime_error("ephemeralKey is not text");
            const QString text = key.toString();
            _keyFailureCause = UserErrorText::Cause::badReply;
            if (text.isEmpty()) {
                lastError = QStringLiteral("Empty ephemeral key");
                co_return std::nullopt;
            }
            // The key opens the speech socket, so the log gets its length and not its text.
            zlog("Realtime", QStringLiteral("Ephemeral key received (%1 chars)").arg(text.size()));
            co_return text;
        }
        const QJsonValue error = doc.isObject() ? doc.object().value(str("error")) : QJsonValue();
        // Three shapes of failure: a text under "error" is used as it is, a JSON object without
        // "error" gives "HTTP 503", and the rest give the status with a piece of the body, as in
        // "HTTP 502: Bad gateway".
        if (doc.isObject() && error.isString())
            lastError = error.toString();
        else if (doc.isObject() && error.isUndefined())
            lastError = QStringLiteral("HTTP %1").arg(status);
        else
            lastError = QStringLiteral("HTTP %1: ").arg(status) + leftWhole(QString::fromUtf8(raw), 200);
        zlog("Realtime", QStringLiteral("Key request failed: ") + *lastError);
        co_return std::nullopt;
    } catch (const std::exception &e) {
        if (self)
            lastError = QStringLiteral("Network error: ") + QString::fromUtf8(e.what());
    }
    if (self)
        zlog("Realtime", QStringLiteral("Key request failed: ") + lastError.value_or(QString()));
    co_return std::nullopt;
}

// QJsonObject sorts its keys; the configuration goes out in the order the
// service documents, so the fixed part is written as text.
QByteArray OpenAIRealtimeService::sessionUpdateFrame(const QString &instructions, const QJsonArray &tools)
{
    // QJsonDocument writes arrays and objects but no bare text. A string is therefore wrapped in
    // an array, which quotes and escapes it, and the brackets are cut off: a line break inside it
    // leaves here as a backslash and an n.
    auto j = [](const QJsonValue &v) {
        if (v.isString())
            return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        if (v.isArray())
            return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    };
    // The braces balance across the pieces: the turn_detection line also closes input, the output
    // line also closes audio, and the last two close session and the whole. What is added between
    // those lines therefore belongs to session.
    QByteArray out;
    out += R"({"type":"session.update","session":{"type":"realtime","audio":{"input":{)";
    out += R"("transcription":{"model":"whisper-1"},)";
    out += R"("noise_reduction":{"type":"near_field"},)";
    out += R"("turn_detection":{"type":"server_vad","threshold":0.5,"prefix_padding_ms":300,"silence_duration_ms":500}},)";
    out += R"("output":{"voice":"alloy"}})";
    if (!instructions.isEmpty())
        out += R"(,"instructions":)" + j(instructions);
    if (!tools.isEmpty())
        out += R"(,"tools":)" + j(tools);
    out += "}}";
    return out;
}

void OpenAIRealtimeService::_configureSession(const QString &instructions, const QJsonArray &tools)
{
    if (!_socket || !_connected)
        return;
    // Sent as finished text and not through _sendJson(), whose QJsonObject would sort the keys.
    const qint64 sent = _socket->sendTextMessage(QString::fromUtf8(sessionUpdateFrame(instructions, tools)));
    if (sent <= 0)
        zlog("Realtime", QStringLiteral("session.update could not be sent"));
}

void OpenAIRealtimeService::_sendJson(const QJsonObject &event)
{
    // Without an open session the event is dropped, not queued, so cancelResponse() and the other
    // senders need no check of their own.
    if (!_socket || !_connected)
        return;
    if (_socket->sendTextMessage(QString::fromUtf8(compact(event))) <= 0)
        zlog("Realtime", QStringLiteral("Send failed: ") + event.value(str("type")).toString());
}

// Gives true with an open session, and false after fail() has told the reason or when the service
// was destroyed meanwhile. If a session is already open it is kept as it is, and the new
// instructions and tools are not sent.
QCoro::Task<bool> OpenAIRealtimeService::connect(QString instructions, QJsonArray tools)
{
    QPointer<OpenAIRealtimeService> self(this);
    if (_connected)
        co_return true;
    const std::optional<QString> key = co_await _getEphemeralToken(instructions);
    if (!self)
        co_return false;
    if (!key) {
        fail(lang().tx("OpenAIRealtimeService", "Couldn't get a Realtime token: %1")
                 .arg(lastError.value_or(QStringLiteral("unknown"))), _keyFailureCause);
        co_return false;
    }
    try {
        QUrl url = socketUrl();
        if (!mayOpenSocket(url))
            throw std::runtime_error(QString(QStringLiteral("refused to open ") + url.toString(QUrl::RemoveQuery)).toStdString()
                                     + ": the speech socket must use wss");
        QUrlQuery query;
        query.addQueryItem(str("model"), str("gpt-realtime"));
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + key->toUtf8());
        // A session that ended by itself leaves its socket here, because _cleanup() does not drop
        // it.
        if (_socket) {
            _socket->abort();
            _socket->deleteLater();
        }
        // The error and disconnected handlers below keep this pointer and compare it with _socket,
        // which is how they recognise a socket that was replaced or let go.
        auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        _socket = socket;
        const bool opened = co_await qCoro(socket).open(request, std::chrono::milliseconds(_timings.connectMs));
        if (!self)
            co_return false;
        if (!opened || socket->state() != QAbstractSocket::ConnectedState) {
            // A timeout can leave the error text empty; the message then reads "timed out".
            const QString reason = socket->errorString();
            throw std::runtime_error((reason.isEmpty() ? QStringLiteral("timed out") : reason).toStdString());
        }
        // Has to be set before _configureSession(), which sends nothing while it is false.
        _connected = true;
        _sessionStartedAt = Clock::now();
        _inputTokens = _outputTokens = 0;
        _turns = 0;
        // The handlers are attached once the socket is open, so a failure while opening is
        // reported by the catch below and not a second time from here.
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &frame) {
            _handleMessage(frame);
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray &) {
            zlog("Realtime", QStringLiteral("Parse error: a binary frame"));
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
            // _cleanup() clears _connected, so a further error of the same socket is not reported
            // again. _socket stays set, and a disconnected signal that follows still calls
            // onClosed.
            if (socket != _socket || !_connected)
                return;
            zlog("Realtime", QStringLiteral("WS error: ") + socket->errorString());
            _cleanup();
            fail(lang().tx("OpenAIRealtimeService", "WebSocket error: %1").arg(socket->errorString()), UserErrorText::Cause::offline);
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket != _socket)
                return;
            zlog("Realtime", QStringLiteral("WS closed"));
            _cleanup();
            if (onClosed)
                onClosed();
        });
        _configureSession(instructions, tools);
        zlog("Realtime", QStringLiteral("Connected"));
        co_return true;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        zlog("Realtime", QStringLiteral("Connect failed: ") + text);
        if (_socket) {
            _socket->abort();
            _socket->deleteLater();
            _socket = nullptr;
        }
        // Cleaned before fail(), so an error handler finds the session state already reset.
        _cleanup();
        fail(lang().tx("OpenAIRealtimeService", "Connection failed: %1").arg(text), UserErrorText::Cause::offline);
    }
    co_return false;
}

AudioCapture *OpenAIRealtimeService::_getRecorder()
{
    // A failure is remembered: once no recorder could be made, later calls return null without
    // trying again.
    if (_recorderFailed)
        return nullptr;
    if (_recorder)
        return _recorder;
    _recorder = _captureFactory ? _captureFactory(this) : AudioCapture::createDefault(this);
    if (!_recorder) {
        zlog("Realtime", QStringLiteral("Recorder could not be made"));
        _recorderFailed = true;
    }
    return _recorder;
}

bool OpenAIRealtimeService::startStreaming()
{
    // Already streaming also gives false, but without a microphone error, since nothing is wrong
    // with the device.
    if (!_connected || _streaming)
        return false;
    AudioCapture *recorder = _getRecorder();
    if (!recorder) {
        failMicrophone(QStringLiteral("no microphone could be opened"));
        return false;
    }
    if (!recorder->requestPermission()) {
        failMicrophone(QStringLiteral("permission denied"));
        return false;
    }
    if (!recorder->start(kSampleRate)) {
        _streaming = false;
        failMicrophone(QStringLiteral("the stream could not start"));
        return false;
    }
    _streaming = true;
    // An answer that already plays keeps the microphone muted until it ends.
    _aiResponding = _playing;
    _streamStartedMs = Clock::nowMs();
    _chunksIn = _chunksSent = 0;
    _bytesIn = 0;
    zlog("Realtime", QStringLiteral("Audio streaming started (half-duplex)"));
    // The recorder is reused between streams, so an earlier connection is dropped first; with two
    // of them a chunk would be sent twice.
    QObject::disconnect(_micSub);
    _micSub = QObject::connect(recorder, &AudioCapture::chunk, this, [this](const QByteArray &pcm) { _onMicChunk(pcm); });
    // A lambda cannot be a unique connection (Qt refuses it and the
    // failure would never arrive): the last one is dropped by hand instead.
    QObject::disconnect(_micFailSub);
    _micFailSub = QObject::connect(recorder, &AudioCapture::failed, this, [this](const QString &error) {
        // stopStreaming() leaves this connection in place, so a failure that arrives after it is
        // ignored here.
        if (!_streaming)
            return;
        // Stopped before the report, so the callback finds the stream ended.
        stopStreaming();
        failMicrophone(error);
    });
    return true;
}

QByteArray OpenAIRealtimeService::appendFrame(const QByteArray &pcm)
{
    // Written directly: the Base64 text needs no escaping, and this runs ten
    // times a second on the UI thread.
    QByteArray frame;
    const QByteArray audio = pcm.toBase64();
    // The fixed text is 45 characters before the audio and 2 after it, so 48 spare bytes are
    // enough to avoid a second allocation: 3200 bytes of sound are 4268 in Base64 and make a frame
    // of 4315.
    frame.reserve(audio.size() + 48);
    frame += R"({"type":"input_audio_buffer.append","audio":")";
    frame += audio;
    frame += "\"}";
    return frame;
}

void OpenAIRealtimeService::_onMicChunk(const QByteArray &pcm)
{
    ++_chunksIn;
    _bytesIn += pcm.size();
    // Half-duplex: while an answer plays, its sound could come back through the microphone as
    // speech. Such chunks are counted but dropped, not held for later.
    const bool send = _connected && !_aiResponding && !pcm.isEmpty() && _socket;
    if (send) {
        if (_socket->sendTextMessage(QString::fromLatin1(appendFrame(pcm))) > 0)
            ++_chunksSent;
    }
    const qint64 elapsed = Clock::nowMs() - _streamStartedMs;
    // One line per 50 chunks, and only during the first debugWindowMs, is enough to see whether
    // audio arrives and whether it is sent on.
    if (_chunksIn % 50 == 0 && elapsed < _timings.debugWindowMs)
        zlog("Realtime", QStringLiteral("mic chunks in=%1 sent=%2 bytes=%3 aiResponding=%4 t=%5s")
                             .arg(_chunksIn)
                             .arg(_chunksSent)
                             .arg(_bytesIn)
                             .arg(_aiResponding ? QStringLiteral("true") : QStringLiteral("false"))
                             .arg(elapsed / 1000.0, 0, 'f', 1));
}

void OpenAIRealtimeService::stopStreaming()
{
    // Disconnected before the stop, so a last chunk given out while the recorder stops is not
    // sent.
    QObject::disconnect(_micSub);
    _micSub = {};
    if (_recorder)
        _recorder->stop();
    _streaming = false;
}

namespace {

// Decodes Base64 text onto the end of `out`. A 60-second answer arrives as
// six hundred deltas: each one decoded into an array of its own and then
// appended cost a copy and an allocation per delta, and the array's growth
// moved the gathered audio again and again. Canonical Base64 (what the
// service sends) is decoded in place into room grown by doubling; anything
// else goes through Qt's lenient decoder, so odd input reads as it did.
void appendBase64(QByteArray &out, QStringView text)
{
    // Built on first use: maps a character code below 128 to its 6-bit value, or to -1 outside the
    // alphabet. "=" is -1 as well, so padding in the wrong place is caught like a bad character.
    static const auto table = [] {
        std::array<qint8, 128> t;
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[uchar(alphabet[i])] = qint8(i);
        return t;
    }();
    const qsizetype length = text.size();
    qsizetype padding = 0;
    // One "=" means that the last group holds two bytes and two mean one byte: "TWE=" is "Ma" and
    // "TQ==" is "M".
    if (length % 4 == 0 && length > 0) {
        if (text[length - 1] == u'=')
            padding = text[length - 2] == u'=' ? 2 : 1;
    }
    const auto lenient = [&] { out.append(QByteArray::fromBase64(text.toLatin1())); };
    // Text with missing padding or with line breaks in it may not divide into groups of four,
    // which the loop below relies on.
    if (length % 4 != 0) {
        lenient();
        return;
    }
    const qsizetype start = out.size();
    // An upper bound that counts a padded group as three bytes; the resize at the end cuts it
    // back. "TQ==" makes room for 3 and keeps 1.
    const qsizetype most = length / 4 * 3;
    // With a capacity of 1000, 900 bytes used and 300 to come, room for 2000 is made and not just
    // for 1200, so the next deltas fit without moving the audio.
    if (start + most > out.capacity())
        out.reserve(std::max(out.capacity() * 2, start + most));
    out.resize(start + most);
    auto *cursor = reinterpret_cast<uchar *>(out.data() + start);
    const char16_t *p = text.utf16();
    const auto value = [](char16_t c) -> int { return c < 128 ? table[c] : -1; };
    // Whole groups of four before any padding.
    const char16_t *wholeEnd = p + (length - (padding ? 4 : 0));
    for (; p < wholeEnd; p += 4) {
        const int a = value(p[0]), b = value(p[1]), c = value(p[2]), d = value(p[3]);
        // Good values are 0 to 63 and a bad character is -1, whose sign bit survives the OR, so
        // one test covers the four. The array is cut back first; otherwise groups already written
        // would stand in front of the lenient result.
        if ((a | b | c | d) < 0) {
            out.resize(start);
            lenient();
            return;
        }
        // Four 6-bit values make three bytes: "TWFu" is 19, 22, 5 and 46, which gives 77, 97 and
        // 110, the text "Man".
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *cursor++ = uchar(bits >> 16);
        *cursor++ = uchar(bits >> 8);
        *cursor++ = uchar(bits);
    }
    if (padding) {
        // The loop has left p at the padded group. With two "=" the third value counts as 0; with
        // one it carries the low bits of the second byte.
        const int a = value(p[0]), b = value(p[1]), c = padding == 1 ? value(p[2]) : 0;
        if ((a | b | c) < 0) {
            out.resize(start);
            lenient();
            return;
        }
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *cursor++ = uchar(bits >> 16);
        if (padding == 1)
            *cursor++ = uchar(bits >> 8);
    }
    // Cuts off the one or two bytes that padding left unused, so the next delta continues directly
    // after the last real byte.
    out.resize(reinterpret_cast<char *>(cursor) - out.constData());
}

} // namespace

// Turns one text frame into state changes and callbacks. Types not named below are ignored. An
// exception, also one derived from std::exception that a callback throws, is logged and costs this
// frame; the session goes on.
void OpenAIRealtimeService::_handleMessage(const QString &frame)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &parseError);
    if (!doc.isObject()) {
        zlog("Realtime", QStringLiteral("Parse error: ") + parseError.errorString());
        return;
    }
    const QJsonObject event = doc.object();
    // A value of the wrong type drops the frame, as a parse error does.
    auto text = [&event](const char *key) -> QString {
        const QJsonValue v = event.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString())
            throw std::runtime_error(std::string(key) + " is not text");
        return v.toString();
    };
    try {
        const QString type = text("type");
        if (type == QLatin1String("session.created") || type == QLatin1String("session.updated")) {
            zlog("Realtime", type);
        } else if (type == QLatin1String("input_audio_buffer.speech_started")) {
            // The user has begun to talk, so playing and waiting answers are dropped before the
            // callback is told.
            _interruptPlayback();
            if (onSpeechStarted)
                onSpeechStarted();
        } else if (type == QLatin1String("input_audio_buffer.speech_stopped")) {
            if (onSpeechStopped)
                onSpeechStopped();
        } else if (type == QLatin1String("conversation.item.input_audio_transcription.completed")) {
            const QString transcript = text("transcript");
            if (!transcript.isEmpty() && onUserTranscript)
                onUserTranscript(transcript);
        } else if (type == QLatin1String("response.audio.delta") || type == QLatin1String("response.output_audio.delta")) {
            // Pieces are only gathered here; playing starts with the done event, when the answer
            // is complete. Both names of the event lead to this branch.
            const QString delta = text("delta");
            if (!delta.isEmpty())
                appendBase64(_audioBuffer, delta);
        } else if (type == QLatin1String("response.audio_transcript.delta")
                   || type == QLatin1String("response.output_audio_transcript.delta")) {
            // The callback gets the text so far and not the piece: "Hel" and "lo" are reported as
            // "Hel" and "Hello".
            _transcript += text("delta");
            if (onTranscriptDelta)
                onTranscriptDelta(_transcript);
        } else if (type == QLatin1String("response.audio_transcript.done")
                   || type == QLatin1String("response.output_audio_transcript.done")) {
            // This event only writes a log line. _transcript is kept for response.done, which
            // hands it out and clears it.
            const QJsonValue given = event.value(str("transcript"));
            const QString done = given.isString() ? given.toString() : _transcript;
            // What was said stays out of the log; its length is enough to follow a session.
            zlog("Realtime", QStringLiteral("Transcript done (%1 characters)").arg(done.size()));
        } else if (type == QLatin1String("response.audio.done") || type == QLatin1String("response.output_audio.done")) {
            _playResponseAudio();
        } else if (type == QLatin1String("response.function_call_arguments.done")) {
            const QString callId = text("call_id");
            const QString name = text("name");
            const QJsonValue rawArgs = event.value(str("arguments"));
            if (!rawArgs.isUndefined() && !rawArgs.isNull() && !rawArgs.isString())
                throw std::runtime_error("arguments is not text");
            // A call that brings no arguments is taken as one with an empty object.
            const QString argsText = rawArgs.isString() ? rawArgs.toString() : str("{}");
            const QJsonDocument args = QJsonDocument::fromJson(argsText.toUtf8());
            if (args.isObject())
                _pendingCalls.append({callId, name, args.object()});
        } else if (type == QLatin1String("response.done")) {
            if (!_pendingCalls.isEmpty()) {
                // Calls gathered during the response go out together. The list is copied and
                // cleared first, so a handler that calls cancelResponse() does not change what it
                // is reading.
                const QList<RealtimeFunctionCall> calls = _pendingCalls;
                _pendingCalls.clear();
                if (onFunctionCalls)
                    onFunctionCalls(calls);
            }
            if (!_transcript.isEmpty() && onResponseText)
                onResponseText(_transcript);
            _transcript.clear();
            const QJsonValue usage = event.value(str("response")).toObject().value(str("usage"));
            if (usage.isObject()) {
                const QJsonObject u = usage.toObject();
                // The counts add up over the session: two responses with 120 and 80 input tokens
                // make 200. A response without a usage object adds no turn.
                if (u.value(str("input_tokens")).isDouble())
                    _inputTokens += qint64(u.value(str("input_tokens")).toDouble());
                if (u.value(str("output_tokens")).isDouble())
                    _outputTokens += qint64(u.value(str("output_tokens")).toDouble());
                ++_turns;
            }
        } else if (type == QLatin1String("error")) {
            const QJsonValue message = event.value(str("error")).toObject().value(str("message"));
            // Reported, but not taken as the end of the session: the socket stays open and
            // _connected keeps its value.
            fail(message.isString() ? message.toString() : QStringLiteral("Unknown error"), UserErrorText::Cause::unavailable);
        }
    } catch (const std::exception &e) {
        zlog("Realtime", QStringLiteral("Parse error: ") + QString::fromUtf8(e.what()));
    }
}

AudioPlayer *OpenAIRealtimeService::_getPlayer()
{
    if (_player)
        return _player;
    _player = _playerFactory ? _playerFactory(this) : AudioPlayer::createDefault(this);
    QObject::connect(_player, &AudioPlayer::finished, this, [this] {
        // A finished signal that arrives when an interrupt has already ended the playback is
        // ignored.
        if (_playing)
            _onPlaybackEnded();
    });
    return _player;
}

void OpenAIRealtimeService::_playResponseAudio()
{
    if (_audioBuffer.isEmpty()) {
        // Nothing to play; an answer still playing reports its own end.
        if (!_playing && onPlaybackDone)
            onPlaybackDone();
        return;
    }
    // Set as soon as the answer is queued, so the microphone is muted before the file is written
    // and the sound begins.
    _aiResponding = true;
    _playQueue.append(_audioBuffer);
    _audioBuffer.clear();
    // When another answer is playing, this one stays queued until _onPlaybackEnded() moves on to
    // it.
    if (!_playing)
        _playNext();
}

void OpenAIRealtimeService::_playNext()
{
    // An answer that fails is logged and the next one is tried. A started one returns from inside
    // the loop, so the line after it is reached only with an empty queue.
    while (!_playQueue.isEmpty()) {
        const QByteArray pcm = _playQueue.takeFirst();
        try {
            if (!_tempDir) {
                // Private to this process: nobody else can read or swap an answer.
                _tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zarvo_rt_XXXXXX"));
                if (!_tempDir->isValid())
                    throw std::runtime_error(_tempDir->errorString().toStdString());
            }
            // A serial as well: each answer has its own file, also when two
            // follow each other within one millisecond.
            const QString path =
                _tempDir->filePath(QStringLiteral("zarvo_rt_%1_%2.wav").arg(Clock::nowMs()).arg(++_answerFileSerial));
            QFile file(path);
            // The header and the samples go out apart: wrapping them into one
            // array first copied the whole answer once more.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pcm16MonoWavHeader(pcm.size(), kSampleRate)) < 0
                || file.write(pcm) < 0) {
                const QString reason = file.errorString();
                file.remove();
                throw std::runtime_error(reason.toStdString());
            }
            // Closed before playing, so the buffered samples are written out when the player opens
            // the file by its path.
            file.close();
            // Set before play(), because the finished handler acts only while _playing is true and
            // would miss an early end.
            _playing = true;
            _aiResponding = true;
            _playingFile = path;
            if (!_playbackLimit) {
                _playbackLimit = new QTimer(this);
                _playbackLimit->setSingleShot(true);
                // Stands in for a finished signal that does not come. Without it _aiResponding
                // would stay set and the microphone would remain muted.
                QObject::connect(_playbackLimit, &QTimer::timeout, this, [this] {
                    if (!_playing)
                        return;
                    zlog("Realtime", QStringLiteral("Playback completion timeout — forcing release"));
                    if (_player)
                        _player->stop();
                    _onPlaybackEnded();
                });
            }
            // Starting the timer again resets it, so the limit applies to one answer and not to
            // the whole queue.
            _playbackLimit->start(_timings.playbackLimitMs);
            _getPlayer()->play(path);
            return;
        } catch (const std::exception &e) {
            zlog("Realtime", QStringLiteral("Playback error: ") + QString::fromUtf8(e.what()));
        }
    }
    _finishPlayback();
}

void OpenAIRealtimeService::_onPlaybackEnded()
{
    if (_playbackLimit)
        _playbackLimit->stop();
    // Cleared before _playNext(), which sets it again if another answer is waiting and otherwise
    // finishes the playback.
    _playing = false;
    if (!_playingFile.isEmpty()) {
        QFile::remove(_playingFile);
        _playingFile.clear();
    }
    _playNext();
}

void OpenAIRealtimeService::_finishPlayback()
{
    _playing = false;
    // The microphone is unmuted first, then the service is asked to forget the input it still
    // holds, so the next turn starts from fresh audio. The callback comes last, when the state is
    // settled.
    _aiResponding = false;
    if (_connected)
        _sendJson(QJsonObject{{str("type"), str("input_audio_buffer.clear")}});
    if (onPlaybackDone)
        onPlaybackDone();
}

void OpenAIRealtimeService::_interruptPlayback()
{
    // Emptied before _onPlaybackEnded(), which would otherwise start the next queued answer. With
    // nothing queued it ends in _finishPlayback(), so onPlaybackDone is called for an interrupted
    // answer too.
    _audioBuffer.clear();
    _playQueue.clear();
    if (_playing) {
        if (_player)
            _player->stop();
        _onPlaybackEnded();
    }
}

void OpenAIRealtimeService::cancelResponse()
{
    // The service is told first, then what it has already sent is dropped. Pending function calls
    // go as well, so a response.done that still arrives does not hand them out.
    _sendJson(QJsonObject{{str("type"), str("response.cancel")}});
    _sendJson(QJsonObject{{str("type"), str("input_audio_buffer.clear")}});
    _audioBuffer.clear();
    _transcript.clear();
    _pendingCalls.clear();
    _aiResponding = false;
    _interruptPlayback();
}

void OpenAIRealtimeService::sendFunctionCallResult(const QString &callId, const QString &output)
{
    // Adds the result to the conversation without asking for an answer. requestResponse() does
    // that, so several results can be sent before one request.
    QJsonObject item{{str("type"), str("function_call_output")}, {str("call_id"), callId}, {str("output"), output}};
    _sendJson(QJsonObject{{str("type"), str("conversation.item.create")}, {str("item"), item}});
}

void OpenAIRealtimeService::requestResponse()
{
    _sendJson(QJsonObject{{str("type"), str("response.create")}});
}

QByteArray OpenAIRealtimeService::_pcm16ToWav(const QByteArray &pcm)
{
    return pcm16MonoWav(pcm, kSampleRate);
}

void OpenAIRealtimeService::_cleanup()
{
    // The usage counts are left alone, as they may still have to be reported. _socket stays too;
    // disconnect() or the next connect() deals with it.
    _connected = false;
    _streaming = false;
    _aiResponding = false;
    _audioBuffer.clear();
    _transcript.clear();
    _pendingCalls.clear();
}

QCoro::Task<> OpenAIRealtimeService::_flushUsageReport()
{
    QPointer<OpenAIRealtimeService> self(this);
    const bool nothing = _turns == 0 && _inputTokens == 0 && _outputTokens == 0;
    // A session without usage is still reported while it is connected and has a start time, which
    // is why disconnect() calls this before _cleanup() clears _connected. With neither usage nor
    // such a session nothing is sent.
    if (!(nothing && (!_connected || !_sessionStartedAt))) {
        // A count of 0 is passed on as no value and not as zero.
        const std::optional<int> prompt = _inputTokens ? std::optional<int>(int(_inputTokens)) : std::nullopt;
        const std::optional<int> completion = _outputTokens ? std::optional<int>(int(_outputTokens)) : std::nullopt;
        const int turns = _turns;
        try {
            co_await ZarvoApiClient::instance().reportUsage(completion, QStringLiteral("realtime-ws session turns=%1").arg(turns),
                                                            prompt);
            zlog("Realtime", QStringLiteral("Usage reported: in=%1 out=%2 turns=%3").arg(prompt.value_or(0)).arg(completion.value_or(0)).arg(turns));
        } catch (const std::exception &e) {
            zlog("Realtime", QStringLiteral("Usage report failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    }
    // Reached after a failed report as well: the usage is offered once, and a second call finds
    // nothing to send.
    _sessionStartedAt.reset();
    _inputTokens = _outputTokens = 0;
    _turns = 0;
}

QCoro::Task<> OpenAIRealtimeService::disconnect()
{
    QPointer<OpenAIRealtimeService> self(this);
    // Microphone and playback end while the socket is still held, so the input_audio_buffer.clear
    // sent at the end of playback can go out.
    stopStreaming();
    _interruptPlayback();
    if (QWebSocket *socket = _socket) {
        // Forgotten first, so that its closing reaches no handler.
        _socket = nullptr;
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
            // close() may finish at once; waiting for disconnected would then last the whole time
            // limit, as the signal has already passed.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                co_await qCoro(socket, &QWebSocket::disconnected, std::chrono::milliseconds(_timings.connectMs));
        }
        if (!self)
            co_return;
        socket->deleteLater();
    }
    co_await _flushUsageReport();
    if (!self)
        co_return;
    _cleanup();
    zlog("Realtime", QStringLiteral("Disconnected"));
}

QCoro::Task<> OpenAIRealtimeService::dispose()
{
    QPointer<OpenAIRealtimeService> self(this);
    // Awaited first, so the microphone and playback are stopped and the usage report has ended
    // before player and recorder are given up.
    co_await disconnect();
    if (!self)
        co_return;
    QObject::disconnect(_micSub);
    if (_player) {
        _player->stop();
        _player->deleteLater();
        _player = nullptr;
    }
    if (_recorder) {
        _recorder->stop();
        _recorder->deleteLater();
        _recorder = nullptr;
    }
    // Done after the player has stopped, because destroying the QTemporaryDir removes the
    // directory with the answer files still in it.
    _tempDir.reset();
}
