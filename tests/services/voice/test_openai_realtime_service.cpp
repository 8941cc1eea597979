#include "ai_replies.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "fake_audio_player.h"
#include "realtime_routes.h"
#include "test_helpers.h"

#include "platform/audio_capture.h"
#include "platform/audio_player.h"
#include "platform/pcm_capture.h"
#include "services/ai/zarvo_api_client.h"
#include "services/core/endpoints.h"
#include "services/voice/openai_realtime_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <qcoro/qcorotask.h>

// Lets the error cause be stored in a QVariant, which the data columns of keyFailures need. It has
// to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(UserErrorText::Cause)

namespace {

// A microphone that sends a chunk when the test says so.
class FakeCapture : public AudioCapture
{
public:
    using AudioCapture::AudioCapture;
    // `startWorks` is read on each call, so a test can make the same microphone fail and then work
    // again.
    bool start(int rate) override
    {
        rate_ = rate;
        running = startWorks;
        return startWorks;
    }
    bool requestPermission() override { return granted; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    // The default of 4800 bytes is 100 ms of sound at 24 kHz with 2 bytes per sample.
    void say(int bytes = 4800) { Q_EMIT chunk(QByteArray(bytes, '\1')); }

    // Only reports the failure and leaves `running` as it was. If `running` is false afterwards,
    // the service itself called stop().
    void breakDown(const QString &why) { Q_EMIT failed(why); }

    bool running = false;
    bool startWorks = true;
    bool granted = true;
    int rate_ = 0;
};

// Gives one entry per frame, in order. A frame that is not JSON or has no type becomes an empty
// string, so an index here is also the index in the original list.
QStringList types(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        out << QJsonDocument::fromJson(f.toUtf8()).object().value(QStringLiteral("type")).toString();
    return out;
}

} // namespace

// Each test gets a new server, service and token. The API client and the endpoints are
// process-wide, so init() sets them and cleanup() resets the endpoints and the client's token.
class TestOpenAIRealtimeService : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> _server;
    std::unique_ptr<OpenAIRealtimeService> _rt;
    // Set by the factories when the service creates its microphone and player, and null until
    // then. The service passes the parent, so these pointers must not be used after it is gone.
    FakeCapture *_mic = nullptr;
    FakeAudioPlayer *_player = nullptr;
    QStringList _errors;
    // One inner list for each callback, so a test can tell two calls in one response from two
    // separate responses.
    QList<QList<RealtimeFunctionCall>> _calls;
    QStringList _answers;
    QStringList _userWords;
    int _playbackDone = 0;

    RealtimeStandIn &peer() { return realtimeStandIn(_server->server()); }
    AiStandIn &ai() { return aiStandIn(_server->server()); }

    // Turns are played in the order they were queued. The first comes after connecting; later ones
    // wait for playNextTurn() or for the client to ask for a response.
    void pushTurn(const QJsonObject &t) { ai().script().push(QStringLiteral("realtime"), t); }

    // Runs the event loop until connecting has succeeded or failed, so the result and any error
    // are ready when it returns.
    bool connectNow(const QString &instructions = QStringLiteral("Be brief."),
                    const QJsonArray &tools = QJsonArray{QJsonObject{{"type", "function"}, {"name", "x"}}})
    {
        return QCoro::waitFor(_rt->connect(instructions, tools));
    }

    // Picks the usage reports out of the recorded requests. It goes to the server directly because
    // ai() is not const.
    QList<RecordedAiRequest> usageReports() const
    {
        QList<RecordedAiRequest> out;
        for (const RecordedAiRequest &r : aiStandIn(_server->server()).requests())
            if (r.path == QLatin1String("/api/usage/report"))
                out << r;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        // Sends the service's addresses to the local server, so this has to happen before the
        // service is created and connects.
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));
        const QString token = issueToken(_server->server(), QStringLiteral("kim@example.com"));
        ZarvoApiClient::instance().setBaseUrl(_server->baseUrl());
        ZarvoApiClient::instance().setAccessToken(token);
        _rt = std::make_unique<OpenAIRealtimeService>();
        // The service carries its own copy of the token, apart from the API client's, so a test
        // can remove one without the other.
        _rt->token = token;
        _rt->setCaptureFactory([this](QObject *parent) { return _mic = new FakeCapture(parent); });
        _rt->setPlayerFactory([this](QObject *parent) { return _player = new FakeAudioPlayer(parent); });
        // QTest uses one object for all tests, so results of the previous test would still be in
        // these lists.
        _errors.clear();
        _calls.clear();
        _answers.clear();
        _userWords.clear();
        _playbackDone = 0;
        _rt->onError = [this](const QString &e) { _errors << e; };
        _rt->onFunctionCalls = [this](const QList<RealtimeFunctionCall> &c) { _calls << c; };
        _rt->onResponseText = [this](const QString &t) { _answers << t; };
        _rt->onUserTranscript = [this](const QString &t) { _userWords << t; };
        _rt->onPlaybackDone = [this] { ++_playbackDone; };
    }

    void cleanup()
    {
        // Disposal is waited for while the server still runs, so that closing the session has
        // something to talk to. Only then are the service and the server destroyed.
        if (_rt)
            QCoro::waitFor(_rt->dispose());
        _rt.reset();
        // The objects were children of the service, so the pointers are cleared for the next test,
        // which checks `_player` for null.
        _mic = nullptr;
        _player = nullptr;
        _server.reset();
        Endpoints::setForTests({});
        ZarvoApiClient::instance().setAccessToken(QString());
    }

    void sessionUpdateIsTheFirstFrameInItsKeyOrder()
    {
        // The quotes inside the instructions show that they are escaped. The frame is compared as
        // text because parsing it would lose the key order, and a QJsonObject would write its keys
        // sorted.
        QVERIFY(connectNow(QStringLiteral("Be \"brief\"."), QJsonArray{QJsonObject{{"name", "x"}}}));
        QTRY_VERIFY(!peer().received().isEmpty());
        QCOMPARE(peer().received().first(),
                 QStringLiteral("{\"type\":\"session.update\",\"session\":{\"type\":\"realtime\",\"audio\":{\"input\":{"
                                "\"transcription\":{\"model\":\"whisper-1\"},\"noise_reduction\":{\"type\":\"near_field\"},"
                                "\"turn_detection\":{\"type\":\"server_vad\",\"threshold\":0.5,\"prefix_padding_ms\":300,\"silence_duration_ms\":500}},"
                                "\"output\":{\"voice\":\"alloy\"}},\"instructions\":\"Be \\\"brief\\\".\",\"tools\":[{\"name\":\"x\"}]}}"));
        // The key request carried the instructions and the voice.
        QCOMPARE(peer().tokenRequests().size(), 1);
        QCOMPARE(peer().tokenRequests().first().value("voice").toString(), QStringLiteral("alloy"));
        QCOMPARE(peer().tokenRequests().first().value("instructions").toString(), QStringLiteral("Be \"brief\"."));

        // Connected already: no new key, no new configuration.
        QTRY_COMPARE(types(peer().sent()).mid(0, 2), (QStringList{"session.created", "session.updated"}));
        // Waits until the session is set up, then connects again. The call succeeds at once, and
        // the counts below show that the first session was kept.
        QVERIFY(connectNow());
        QCOMPARE(peer().tokenRequests().size(), 1);
        QCOMPARE(types(peer().received()).count(QStringLiteral("session.update")), 1);
    }

    void emptyInstructionsAndToolsAreLeftOut()
    {
        // Empty values are left out rather than sent as "" or [].
        const QByteArray frame = OpenAIRealtimeService::sessionUpdateFrame(QString(), QJsonArray());
        const QJsonObject session = QJsonDocument::fromJson(frame).object().value("session").toObject();
        QVERIFY(!session.contains("instructions"));
        QVERIFY(!session.contains("tools"));
        // The four closing braces end output, audio, session and the frame, so nothing follows the
        // voice setting.
        QVERIFY(frame.endsWith("\"output\":{\"voice\":\"alloy\"}}}}"));
    }

    void keyFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<UserErrorText::Cause>("cause");
        using C = UserErrorText::Cause;
        // Two different letters make the cut visible: 200 characters are 150 of `a` and 50 of `b`,
        // and the other 100 must be missing from the message.
        const QByteArray long300 = QByteArray(150, 'a') + QByteArray(150, 'b');
        QTest::newRow("error text") << 500 << QByteArray("{\"error\":\"boom\"}") << "Realtime token 발급 실패: boom"
                                    << C::unavailable;
        QTest::newRow("not JSON, cut at 200")
            << 500 << long300 << QStringLiteral("Realtime token 발급 실패: HTTP 500: ") + QString(150, 'a') + QString(50, 'b')
            << C::unavailable;
        // An empty JSON object has nothing worth quoting, so only the status is shown. In the next
        // row the error is an object and not text, so the raw body is quoted.
        QTest::newRow("no error key") << 502 << QByteArray("{}") << "Realtime token 발급 실패: HTTP 502" << C::unavailable;
        QTest::newRow("error not text") << 500 << QByteArray("{\"error\":{\"m\":1}}")
                                        << "Realtime token 발급 실패: HTTP 500: {\"error\":{\"m\":1}}" << C::unavailable;
        // The message is built as for other statuses; only the cause differs, and it is what tells
        // the caller that the user has to sign in.
        QTest::newRow("signed out") << 401 << QByteArray("{\"error\":\"expired\"}") << "Realtime token 발급 실패: expired"
                                    << C::signedOut;
        // A successful status is not enough. Without a key the reply is useless, and the cause is
        // a bad reply, not an unavailable service.
        QTest::newRow("200 without a key") << 200 << QByteArray("{}") << "Realtime token 발급 실패: Empty ephemeral key"
                                           << C::badReply;
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>")
                                      << "Realtime token 발급 실패: Network error: the key reply is not a JSON object"
                                      << C::badReply;
    }

    void keyFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(UserErrorText::Cause, cause);
        // The content type follows the body's first character, so the rows that are not JSON are
        // also not announced as JSON.
        ai().script().pushRaw(QStringLiteral("realtime-token"), status, body,
                              body.startsWith('{') ? "application/json" : "text/plain");
        QVERIFY(!connectNow());
        // Comparing the whole list also checks that one failure gives one message.
        QCOMPARE(_errors, QStringList{error});
        QCOMPARE(_rt->lastErrorCause, cause);
        QVERIFY(!_rt->isConnected());
        // The key comes first, so a failure there must leave the socket unopened.
        QCOMPARE(peer().socketCount(), 0);
    }

    // A microphone that cannot start, or breaks while streaming, is reported
    // once through onMicrophoneError, however often streaming was started.
    void microphoneFailuresReachTheCaller()
    {
        QStringList micErrors;
        // Microphone failures have their own callback. The check at the end makes sure that they
        // do not also arrive through onError.
        _rt->onMicrophoneError = [&](const QString &e) { micErrors << e; };
        QVERIFY(connectNow());
        QVERIFY(_rt->startStreaming());
        _rt->stopStreaming();
        // Starting a second time must not connect the failure signal again, or the one breakdown
        // below would be reported twice.
        QVERIFY(_rt->startStreaming());
        _mic->breakDown(QStringLiteral("device unplugged"));
        QCOMPARE(micErrors, QStringList{"device unplugged"});
        QVERIFY(!_rt->isStreaming());
        // The fake does not stop by itself when it breaks down, so this shows that the service
        // stopped it.
        QVERIFY(!_mic->running);
        // A failure reported after the stream stopped is not the user's news.
        _mic->breakDown(QStringLiteral("late"));
        QCOMPARE(micErrors.size(), 1);

        // The same fake is used for every start, so changing its flags is enough to make the next
        // attempt fail.
        _mic->startWorks = false;
        QVERIFY(!_rt->startStreaming());
        QCOMPARE(micErrors.size(), 2);
        _mic->startWorks = true;
        _mic->granted = false;
        // The device would start now, but permission is refused. The service has to check both and
        // use a separate text for this case.
        QVERIFY(!_rt->startStreaming());
        QCOMPARE(micErrors.last(), QStringLiteral("permission denied"));
        QVERIFY(_errors.isEmpty());
    }

    void refusedSocketsAndPeers()
    {
        // Without the account token the back-end refuses the key.
        _rt->token.reset();
        // The error has the prefix used for key failures, so this stops before any socket is
        // tried.
        QVERIFY(!connectNow());
        QVERIFY2(_errors.value(0).startsWith(QStringLiteral("Realtime token 발급 실패: ")), qPrintable(_errors.value(0)));

        // Plain ws only to this machine: the key must not cross a network in the clear.
        _errors.clear();
        // With a valid token again, the key request can succeed, and what is refused below is the
        // address alone.
        _rt->token = issueToken(_server->server(), QStringLiteral("kim@example.com"));
        _rt->setSocketUrl(QUrl(QStringLiteral("ws://example.com/v1/realtime")));
        QVERIFY(!connectNow());
        // A different prefix from the key failures above: this error comes from the connecting
        // step.
        QVERIFY2(_errors.value(0).startsWith(QStringLiteral("연결 실패: ")), qPrintable(_errors.value(0)));
        QCOMPARE(peer().socketCount(), 0);
    }

    void wavHeader()
    {
        const QByteArray wav = OpenAIRealtimeService::_pcm16ToWav(QByteArray(4800, '\0'));
        // The header is 44 bytes, and 4800 bytes of data follow it unchanged.
        QCOMPARE(wav.size(), 44 + 4800);
        const char *h = wav.constData();
        QCOMPARE(wav.mid(0, 4), QByteArray("RIFF"));
        // The RIFF size leaves out the first 8 bytes: 4844 − 8 = 4836.
        QCOMPARE(qFromLittleEndian<quint32>(h + 4), 4836u);
        QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
        QCOMPARE(wav.mid(12, 4), QByteArray("fmt "));
        // A plain PCM format block is 16 bytes long. The two fields after it are format 1, which
        // is PCM, and one channel.
        QCOMPARE(qFromLittleEndian<quint32>(h + 16), 16u);
        QCOMPARE(qFromLittleEndian<quint16>(h + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(h + 24), 24000u);
        // Bytes per second: 24000 samples × 1 channel × 2 bytes. The next fields are 2 bytes per
        // sample frame and 16 bits per sample.
        QCOMPARE(qFromLittleEndian<quint32>(h + 28), 48000u);
        QCOMPARE(qFromLittleEndian<quint16>(h + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(h + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(h + 40), 4800u);
    }

    // The answer's audio deltas are decoded in place; the file played must
    // hold exactly what Qt's own decoder makes of them, odd input included.
    void answerAudioDecodesAsQtDoes_data()
    {
        QTest::addColumn<QStringList>("deltas");
        QStringList sizes;
        quint32 seed = 7;
        // Lengths run from 1 to 61 bytes and cover each remainder of 3, hence every kind of
        // padding: n = 1 gives 38 bytes and one sign, n = 3 gives 51 and none, n = 6 gives 40 and
        // two.
        for (int n = 1; n <= 40; ++n) {
            QByteArray bytes(n * 37 % 61 + 1, Qt::Uninitialized);
            // A fixed seed gives the same bytes on every run, so a failure can be repeated. The
            // multiplication is unsigned and may wrap around.
            for (char &c : bytes)
                c = char((seed = seed * 1103515245u + 12345u) >> 16);
            sizes << QString::fromLatin1(bytes.toBase64());
        }
        QTest::newRow("every padding, many deltas") << sizes;
        // 120 pieces of 4800 bytes make 576000 bytes, or 12 seconds of sound. Each piece has its
        // own byte value, so a lost or swapped piece would show.
        QStringList big;
        for (int n = 0; n < 120; ++n)
            big << QString::fromLatin1(QByteArray(4800, char(n)).toBase64());
        QTest::newRow("a long answer") << big;
        // Without padding the decoder has to end on what it has: three letters give 2 bytes and
        // two letters give 1.
        QTest::newRow("no padding written") << QStringList{QStringLiteral("AAE"), QStringLiteral("Ag")};
        QTest::newRow("line breaks") << QStringList{QStringLiteral("AAEC"), QStringLiteral("AAE\nCAwQ")};
        // Qt decodes with the standard alphabet by default and skips characters outside it, so
        // only the four `A` letters count and give three zero bytes.
        QTest::newRow("URL-safe letters") << QStringList{QStringLiteral("-_-_AAAA")};
        // The Korean letter has no Latin-1 form. Whatever replaces it in the expected value must
        // not be decoded as data, and the in-place decoder has to agree.
        QTest::newRow("not Latin-1") << QStringList{QStringLiteral("AA가C")};
        QTest::newRow("padding inside") << QStringList{QStringLiteral("AA==AAAA"), QStringLiteral("AAEC")};
        // One letter carries only 6 bits, which is less than a byte. The result is empty, and this
        // row takes the early return in the test below.
        QTest::newRow("three padding signs") << QStringList{QStringLiteral("A===")};
        QTest::newRow("padding after one letter") << QStringList{QStringLiteral("AAECA==="), QStringLiteral("QQ==")};
    }
    // Feeds the messages straight to the handler, without a connection, and compares the file
    // given to the player byte for byte.
    void answerAudioDecodesAsQtDoes()
    {
        QFETCH(QStringList, deltas);
        // Each delta is decoded on its own before being added, so leftover bits of one must not
        // run into the next.
        QByteArray expected;
        for (const QString &d : deltas) {
            expected += QByteArray::fromBase64(d.toLatin1());
            _rt->_handleMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "response.output_audio.delta"}, {"delta", d}})
                                                      .toJson(QJsonDocument::Compact)));
        }
        // Only this message ends the answer and hands the collected audio to the player.
        _rt->_handleMessage(QStringLiteral(R"({"type":"response.output_audio.done"})"));
        // With no decoded bytes there is nothing to play. The player may not even exist, so the
        // pointer is tested first.
        if (expected.isEmpty()) {
            QVERIFY(!_player || _player->played.isEmpty());
            return;
        }
        QVERIFY(_player);
        QCOMPARE(_player->played.size(), 1);
        QFile played(_player->played.first());
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), OpenAIRealtimeService::_pcm16ToWav(expected));
    }

    // Follows two answers that overlap. The microphone has to stay muted until the last one has
    // been heard, or the model would hear its own voice.
    void halfDuplexAndQueuedAnswers()
    {
        pushTurn(QJsonObject({{"transcript", "first answer"}, {"audioMs", 300}}));
        pushTurn(QJsonObject({{"transcript", "second"}, {"audioMs", 200}}));
        QVERIFY(connectNow());
        QVERIFY(_rt->startStreaming());
        QCOMPARE(_mic->rate_, 24000);
        QTRY_COMPARE(_player ? _player->played.size() : 0, 1);
        // 300 ms at 48 bytes per millisecond is 14400 bytes, plus the 44 of the header.
        QCOMPARE(_player->playedBytes.first(), 44 + 300 * 48);
        QTRY_COMPARE(_answers, QStringList{"first answer"});
        const QString file = _player->played.first();
        // A private folder of this process, not a predictable name in /tmp.
        const QFileInfo folder(QFileInfo(file).absolutePath());
        QVERIFY(folder.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Any right for the group or for others would leave a bit set here; only the owner may
        // have access.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("zarvo_rt_")));

        // While the answer plays the microphone is muted.
        QVERIFY(_rt->isAiResponding());
        // Neither chunk may reach the server, now or later. The count of one append at the end
        // would show it if they had been stored and sent afterwards.
        _mic->say();
        _mic->say();
        // The next answer arrives while the first still plays: it waits its turn.
        QVERIFY(peer().playNextTurn());
        QTRY_COMPARE(_rt->queuedAnswers(), 1);
        QCOMPARE(_player->played.size(), 1);
        // Ending the first answer starts the second within the same call, so the checks need no
        // waiting.
        _player->end();
        QCOMPARE(_player->played.size(), 2);
        // The sound file is deleted as soon as it has been played.
        QVERIFY(!QFileInfo::exists(file));
        // Done means that the queue is empty, not that one file has ended. If it were reported
        // here, the microphone would open between the two answers.
        QCOMPARE(_playbackDone, 0);
        QVERIFY(_rt->isAiResponding());
        _player->end();
        QCOMPARE(_playbackDone, 1);
        QVERIFY(!_rt->isAiResponding());
        _mic->say();

        QTRY_VERIFY(types(peer().received()).contains(QStringLiteral("input_audio_buffer.append")));
        const QStringList got = types(peer().received());
        // Nothing was appended before the clear that followed the last answer.
        const int clear = got.indexOf(QStringLiteral("input_audio_buffer.clear"));
        // Greater than 0 because the first frame sent is the session's settings; -1 would mean
        // that no clear was sent.
        QVERIFY(clear > 0);
        // The clear empties what the server may still hold from before, so the first new chunk has
        // to come right after it.
        QCOMPARE(got.indexOf(QStringLiteral("input_audio_buffer.append")), clear + 1);
        QCOMPARE(got.count(QStringLiteral("input_audio_buffer.append")), 1);
        QCOMPARE(got.count(QStringLiteral("input_audio_buffer.clear")), 1);
    }

    void stuckPlayerIsStoppedAtTheLimit()
    {
        // The fake player ends only when a test calls end(), so without this limit the answer
        // would go on playing for good and keep the microphone muted.
        _rt->timings().playbackLimitMs = 50;
        pushTurn(QJsonObject({{"audioMs", 100}}));
        QVERIFY(connectNow());
        QTRY_COMPARE(_player ? _player->played.size() : 0, 1);
        QTRY_COMPARE(_playbackDone, 1);
        // The player is stopped as well as given up on, so that it cannot go on sounding while the
        // microphone is open.
        QCOMPARE(_player->stops, 1);
        QVERIFY(capturedLog().join('\n').contains(QStringLiteral("[Realtime] Playback completion timeout — forcing release")));
        QVERIFY(!_rt->isAiResponding());
    }

    void audioDoneWithNothingBufferedEndsAtOnce()
    {
        // The server says that the audio is finished without having sent any. Playback still has
        // to be reported as done, or a caller waiting for it would hang.
        pushTurn(QJsonObject({{"audioDone", true}}));
        QVERIFY(connectNow());
        QTRY_COMPARE(_playbackDone, 1);
        QVERIFY(!_player || _player->played.isEmpty());
    }

    void speechStartAndCancelEmptyTheQueue()
    {
        pushTurn(QJsonObject({{"audioMs", 200}}));
        pushTurn(QJsonObject({{"audioMs", 200}}));
        // The user starts to speak while one answer plays and another waits. The transcript comes
        // with the same turn and serves as the sign that it was handled.
        pushTurn(QJsonObject({{"speech", true}, {"userTranscript", "wait"}}));
        QVERIFY(connectNow());
        QTRY_COMPARE(_player ? _player->played.size() : 0, 1);
        QVERIFY(peer().playNextTurn());
        QTRY_COMPARE(_rt->queuedAnswers(), 1);
        QVERIFY(peer().playNextTurn());
        QTRY_COMPARE(_userWords, QStringList{"wait"});
        QCOMPARE(_player->stops, 1);
        QCOMPARE(_rt->queuedAnswers(), 0);
        // Still one: the waiting answer was thrown away and not started when the first was
        // stopped.
        QCOMPARE(_player->played.size(), 1);
        // Two answers went, but the caller hears of the end once.
        QCOMPARE(_playbackDone, 1);
        QVERIFY(!_rt->isPlaying());

        // cancelResponse: the server is told, the local answer goes.
        _rt->cancelResponse();
        QTRY_VERIFY(types(peer().received()).contains(QStringLiteral("response.cancel")));
        const QStringList got = types(peer().received());
        // The clear has to follow the cancel directly, so that no sound taken before it is treated
        // as the user's next words.
        QCOMPARE(got.at(got.indexOf(QStringLiteral("response.cancel")) + 1), QStringLiteral("input_audio_buffer.clear"));
    }

    void functionCallsAndResults()
    {
        pushTurn(QJsonObject({{"calls", QJsonArray{QJsonObject{{"name", "add_task"}, {"arguments", QJsonObject{{"title", "A"}}}},
                                            QJsonObject{{"name", "read_emails"}},
                                            QJsonObject{{"name", "bad"}, {"arguments", "[1]"}}}}}));
        pushTurn(QJsonObject({{"transcript", "done"}}));
        QVERIFY(connectNow());
        QTRY_COMPARE(_calls.size(), 1);
        const QList<RealtimeFunctionCall> calls = _calls.first();
        // The call with the array is dropped while the valid ones in the same response still go
        // through.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).name, QStringLiteral("add_task"));
        // The result has to be sent back with this id, because it ties the answer to the call.
        QCOMPARE(calls.at(0).callId, QStringLiteral("call_1_1"));
        QCOMPARE(calls.at(0).args.value("title").toString(), QStringLiteral("A"));
        QCOMPARE(calls.at(1).name, QStringLiteral("read_emails"));
        // Missing arguments are passed on as an empty object, not treated as an error.
        QVERIFY(calls.at(1).args.isEmpty());

        // Each result is its own item; the next answer is asked for once.
        _rt->sendFunctionCallResult(calls.at(0).callId, QStringLiteral("Added to memo; analyzing."));
        _rt->sendFunctionCallResult(calls.at(1).callId, QStringLiteral("Gmail is not connected."));
        // Gives the event loop a turn, so that an answer asked for too early would have a chance
        // to show.
        QTest::qWait(0);
        QCOMPARE(_answers.size(), 0);
        _rt->requestResponse();
        QTRY_COMPARE(_answers, QStringList{"done"});
        const QStringList got = types(peer().received());
        QCOMPARE(got.count(QStringLiteral("conversation.item.create")), 2);
        // Two results but one request: asking after each of them would make the model answer
        // before it had both.
        QCOMPARE(got.count(QStringLiteral("response.create")), 1);
        const QJsonObject item = QJsonDocument::fromJson(peer().received().at(got.indexOf("conversation.item.create")).toUtf8())
                                     .object()
                                     .value("item")
                                     .toObject();
        QCOMPARE(item.value("type").toString(), QStringLiteral("function_call_output"));
        QCOMPARE(item.value("call_id").toString(), QStringLiteral("call_1_1"));
        QCOMPARE(item.value("output").toString(), QStringLiteral("Added to memo; analyzing."));
    }

    // Token counts are added up over the session and sent in one report when it is closed.
    void usageIsReportedForTwoTurns()
    {
        pushTurn(QJsonObject({{"transcript", "one"}, {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}}));
        pushTurn(QJsonObject({{"transcript", "two"}, {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}}));
        // This turn brings an answer but no usage, so it is not counted: three answers, but
        // turns() gives 2.
        pushTurn(QJsonObject({{"transcript", "no usage"}}));
        QVERIFY(connectNow());
        QTRY_COMPARE(_answers.size(), 1);
        _rt->requestResponse();
        QTRY_COMPARE(_answers.size(), 2);
        _rt->requestResponse();
        QTRY_COMPARE(_answers.size(), 3);
        QCOMPARE(_rt->turns(), 2);
        QCoro::waitFor(_rt->disconnect());
        QVERIFY(!_rt->isConnected());
        const QList<RecordedAiRequest> reports = usageReports();
        QCOMPARE(reports.size(), 1);
        const QJsonObject body = reports.first().body;
        // The sum of both turns: 10 + 10 here, and 5 + 5 for the completion tokens below.
        QCOMPARE(body.value("promptTokens").toInt(), 20);
        QCOMPARE(body.value("completionTokens").toInt(), 10);
        QCOMPARE(body.value("note").toString(), QStringLiteral("realtime-ws session turns=2"));
        QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-realtime"));
        // The server learns of the closing a little later, so this check has to wait.
        QTRY_COMPARE(peer().socketCount(), 0);
    }

    void closedByTheServerWithNothingCountedSendsNoReport()
    {
        QVERIFY(connectNow());
        QTRY_COMPARE(peer().socketCount(), 1);
        QVERIFY(_rt->startStreaming());
        // The server closes first. The client sees it only through the event loop and must not
        // report it as an error.
        peer().closeAll();
        QTRY_VERIFY(!_rt->isConnected());
        QVERIFY(_errors.isEmpty());
        // Later chunks are dropped quietly.
        _mic->say();
        // Disconnecting after the socket has already gone has to return normally. With no turn
        // counted, it sends nothing.
        QCoro::waitFor(_rt->disconnect());
        QCOMPARE(usageReports().size(), 0);

        // A session this client closes itself is reported even without an answer.
        QVERIFY(connectNow());
        QCoro::waitFor(_rt->disconnect());
        QCOMPARE(usageReports().size(), 1);
        QCOMPARE(usageReports().first().body.value("note").toString(), QStringLiteral("realtime-ws session turns=0"));
        // With no usage received the field is left out, so the report does not claim a count of 0.
        QVERIFY(!usageReports().first().body.contains("promptTokens"));
    }

    void serverErrorsAndBadFrames()
    {
        QVERIFY(connectNow());
        QTRY_COMPARE(peer().socketCount(), 1);
        // Waits for the socket above because an error can reach the client only once the peer has
        // it.
        peer().sendError(QStringLiteral("rate limited"));
        QTRY_COMPARE(_errors, QStringList{"rate limited"});
        // Frames that do not parse, or carry a value of the wrong type, are dropped.
        _rt->_handleMessage(QStringLiteral("not json"));
        // The delta is a number where text is needed, so it adds neither sound nor an error.
        _rt->_handleMessage(QStringLiteral("{\"type\":\"response.output_audio.delta\",\"delta\":5}"));
        // An error without a message still has to reach the user, with a fixed text in its place.
        _rt->_handleMessage(QStringLiteral("{\"type\":\"error\"}"));
        QCOMPARE(_errors, (QStringList{"rate limited", "Unknown error"}));
    }

    void pcmCaptureReadsWavFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.wav"));
        // 250 ms at 24 kHz are 6000 samples, or 12000 bytes.
        const QByteArray pcm = PcmCapture::tone(24000, 250);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is written with the service's own header, so reading it back checks that the
        // writer and the reader agree.
        f.write(OpenAIRealtimeService::_pcm16ToWav(pcm));
        f.close();
        const auto read = PcmCapture::readWavPcm(path);
        QVERIFY(read);
        QCOMPARE(*read, pcm);
        // A file that is not there gives an empty result, which the caller can tell from an empty
        // recording.
        QVERIFY(!PcmCapture::readWavPcm(dir.filePath(QStringLiteral("missing.wav"))));

        PcmCapture capture(pcm);
        // Without a delay between chunks the whole recording arrives as fast as the event loop
        // runs.
        capture.setTickMs(0);
        QSignalSpy chunks(&capture, &AudioCapture::chunk);
        QVERIFY(capture.start(24000));
        // 12000 bytes are sent as 4800 + 4800 + 2400. The last chunk is short and is not filled up
        // with silence.
        QTRY_COMPARE(chunks.size(), 3);
        QCOMPARE(chunks.at(0).at(0).toByteArray().size(), 4800);
        QCOMPARE(chunks.at(2).at(0).toByteArray().size(), 2400);
    }
};

QTEST_GUILESS_MAIN(TestOpenAIRealtimeService)
#include "test_openai_realtime_service.moc"
