/*
 * Drives a wake-phrase listener from raw microphone frames to the callback that runs when the
 * phrase is heard. Synthetic PCM goes through the segmenter, segments go to a local dev server
 * whose transcriptions are scripted, and the text decides whether the callback fires. Tests enter
 * this path at different depths: the segmenter alone, _handleSegment directly, or a fake capture
 * handed over by a factory. They share a settable clock, a per-test server and token, and one
 * captured log. Scripted replies have to be queued before the segment that uses them, and
 * configure() comes before start().
 */
#include "ai_replies.h"
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include "platform/audio_capture.h"
#include "platform/sound_module.h"
#include "services/core/endpoints.h"
#include "services/voice/hey_zarvo_wake_service.h"
#include "services/voice/wake_segmenter.h"
#include "utils/clock.h"

#include <QAbstractEventDispatcher>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cmath>

namespace {

// 320 samples of a square wave whose RMS is exactly `rms`.
QByteArray frame(int rms)
{
    // The buffer may start uninitialized because the loop writes all of it: 320 samples of 2 bytes
    // are the 640 bytes of one frame.
    QByteArray f(WakeSegmenter::kFrameBytes, Qt::Uninitialized);
    // Samples alternate between -rms and +rms, so every square is rms², and the root of their mean
    // is rms with no rounding. The value has to fit a signed 16-bit sample.
    for (int i = 0; i < 320; ++i)
        qToLittleEndian<qint16>(qint16(i % 2 ? rms : -rms), f.data() + 2 * i);
    return f;
}

// Joins equal frames without a gap, so `count` is also the number of frames the segmenter sees. A
// count of 0 gives an empty array.
QByteArray frames(int rms, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += frame(rms);
    return out;
}

// A microphone that is open until stopped and sends only what the test gives it.
class HeldCapture : public AudioCapture
{
public:
    using AudioCapture::AudioCapture;
    // Keeps the requested rate for tests that check it, and reports success at once, so `running`
    // is already true when the caller gets control back.
    bool start(int rate) override
    {
        rate_ = rate;
        running = true;
        ++starts;
        return true;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    // Sends the chunk whether or not the capture is running. Tests therefore wait for `running`
    // first, or the audio could arrive before the listener is ready for it.
    void say(const QByteArray &pcm) { Q_EMIT chunk(pcm); }
    bool running = false;
    int rate_ = 0;
    int starts = 0;
};

// A microphone that is not there: the stream never starts, or (`failLate`)
// starts and fails before any audio, as a missing ALSA/Pulse device does.
class AbsentCapture : public AudioCapture
{
public:
    // With `failLate` false, start() itself returns false. With it true, start() succeeds and the
    // failure arrives as a signal, so the two ways a device can be missing take different paths in
    // the listener.
    AbsentCapture(QObject *parent, bool failLate)
        : AudioCapture(parent)
        , _failLate(failLate)
    {
    }
    bool start(int) override
    {
        if (!_failLate)
            return false;
        // A zero timer puts the failure off until the event loop runs, after start() has returned
        // true. Using `this` as the context drops the call if the capture is destroyed first.
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(QStringLiteral("no such device")); });
        return true;
    }
    void stop() override {}
    bool isRunning() const override { return false; }

private:
    bool _failLate;
};

// A sound module whose one input device refuses to start, counting the
// inputs opened.
int g_inputsStarted = 0;
// The count lives in a global because the functions in the module table below capture nothing and
// so cannot reach a test's local variables.
class RefusingInput : public SoundInput
{
public:
    bool start(int) override
    {
        ++g_inputsStarted;
        return false;
    }
    void stop() override {}
};
// A module that loads properly but has no usable device: its input exists and refuses to start,
// and its output is null. This keeps "module loaded" apart from "microphone works".
const SoundBackend kRefusingModule{
    SoundBackend::kAbiVersion,
    [] { return static_cast<SoundInput *>(new RefusingInput); },
    []() -> SoundOutput * { return nullptr; },
    [](QObject *, std::function<void()>) {},
};

} // namespace

// Each test function, and each data row, gets its own server and token through init(). The log
// capture and the fake time carry on from one test to the next.
class TestHeyZarvoWake : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> _server;
    QString _token;
    // Milliseconds returned by the fake clock. It moves only when a test adds to it and is not set
    // back between tests, so tests may rely on differences but not on the absolute value.
    qint64 _nowMs = 1'000'000;

    AiStandIn &ai() { return aiStandIn(_server->server()); }
    // Filters the server's record down to transcription requests and keeps their order, so
    // whispers().at(2) is the third one received, whatever other routes were called in between.
    QList<RecordedAiRequest> whispers()
    {
        QList<RecordedAiRequest> out;
        for (const RecordedAiRequest &r : ai().requests())
            if (r.path == QLatin1String("/api/ai/whisper"))
                out << r;
        return out;
    }
    // Gives the service a valid token, a wake callback and a pause check. An empty `onWake`
    // becomes a coroutine that does nothing, and a null `paused` means not paused. A non-null
    // `paused` is read again on each call, so it has to outlive the service.
    void configure(HeyZarvoWakeService &w, std::function<QCoro::Task<>()> onWake = {}, bool *paused = nullptr)
    {
        const QString token = _token;
        w.configure([token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                    onWake ? onWake : []() -> QCoro::Task<> { co_return; },
                    [paused] { return paused && *paused; });
        w.setBackendUrl(_server->baseUrl());
        // The waits are cut to 10 ms so that loops which poll or rest between sessions go round
        // quickly enough for the QTRY checks.
        w.timings().sessionCheckMs = 10;
        w.timings().pausedWaitMs = 10;
        w.timings().loopBreakMs = 10;
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    // The server has to be running before the token is issued, because the token is made by that
    // server and checked against it later.
    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        _token = issueToken(_server->server(), QStringLiteral("kim@example.com"));
        // The lambda reads _nowMs each time the clock is asked, so changing the field in the
        // middle of a test moves time at once.
        Clock::setSource([this] { return QDateTime::fromMSecsSinceEpoch(_nowMs); });
    }

    void cleanup()
    {
        // The installed source points at this test object, so it is taken out again after each
        // test.
        Clock::setSource({});
        _server.reset();
    }

    void calibration_data()
    {
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // The value at index 10 of the sorted twelve (the second highest) sets both.
        QTest::newRow("loud room") << QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100, 500} << 140.0 << 102.0;
        // The expected values fit 1.4 times the chosen level for the start and 1.02 times for the
        // end, with floors of 55 and 22. Here the level is 20, giving 28 and 20.4, so both floors
        // apply. In the loud room, level 100 gives 140 and 102.
        QTest::newRow("quiet room") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 30} << 55.0 << 22.0;
        // Only one floor applies here: 30 × 1.4 = 42 is raised to 55, while 30 × 1.02 = 30.6 is
        // already above 22.
        QTest::newRow("between floors") << QList<int>{30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30} << 55.0 << 30.6;
    }

    void calibration()
    {
        QFETCH(QList<int>, levels);
        QFETCH(double, start);
        QFETCH(double, end);
        WakeSegmenter s;
        // Twelve frames make 7680 bytes. Cut into pieces of 333 they arrive as 24 chunks, the last
        // of 21 bytes. As 333 is odd, the cuts fall inside samples as well as inside frames, so
        // the segmenter has to carry odd bytes over.
        QByteArray pcm;
        for (int level : levels)
            pcm += frame(level);
        // Chunks of any size, frames split across them.
        for (qsizetype at = 0; at < pcm.size(); at += 333)
            s.feed(pcm.mid(at, 333), 0);
        QVERIFY(s.calibrated());
        QCOMPARE(s.startThreshold(), start);
        QCOMPARE(s.endThreshold(), end);
        // 7680 bytes are exactly 12 × 640, so anything left here would mean that bytes were lost
        // or counted twice at a chunk border.
        QCOMPARE(s.leftoverBytes(), 0);
        // The last level fed in the loud row is 500, far over the threshold. Calibration frames
        // only set the thresholds and must not open a segment themselves.
        QVERIFY(!s.inSegment());
    }

    void segmentsCarryPreRollAndCloseOnQuietOrLength()
    {
        WakeSegmenter s;
        QList<QByteArray> segments;
        // The second argument of feed() below is the time in milliseconds, so the test decides how
        // long a segment has lasted without waiting.
        s.onSegment = [&](QByteArray pcm) { segments << pcm; };
        s.feed(frames(10, 12), 0);               // calibration: thresholds 55 / 22
        s.feed(frames(10, 50), 0);               // quiet: only the last 45 stay as pre-roll
        // 56 is just over the start threshold of 55, so a single frame is enough to open.
        s.feed(frame(56), 0);                    // one loud frame opens a segment
        QVERIFY(s.inSegment());
        s.feed(frames(10, 29), 100);             // 29 quiet frames: still open
        QVERIFY(segments.isEmpty());
        s.feed(frame(10), 100);                  // the 30th closes it
        QCOMPARE(segments.size(), 1);
        // The pre-roll holds 45 frames including the loud one, which pushes out the oldest quiet
        // frame. That gives 44 + 1 + 30 = 75 frames, or 48000 bytes.
        QCOMPARE(segments.first().size(), qsizetype(45 + 30) * 640); // 44 pre-roll + the loud one + 30
        // The loud frame sits at index 44, right after the pre-roll. This shows that the kept
        // frames are in order and that the opening frame is not stored twice.
        QCOMPARE(segments.first().mid(44 * 640, 640), frame(56));

        // A talker who never pauses is cut 3.5 s after the segment began.
        s.feed(frame(200), 1000);
        // 4499 − 1000 = 3499 ms, one short of the limit, so the segment stays open. The limit goes
        // by the given time and not by the audio: the eleven frames so far hold only 220 ms of
        // sound.
        s.feed(frames(200, 10), 4499);
        QCOMPARE(segments.size(), 1);
        s.feed(frame(200), 4500);
        QCOMPARE(segments.size(), 2);
        // The frame that reaches 3500 ms closes the segment, and although it is loud it does not
        // open another one.
        QVERIFY(!s.inSegment());
        // The next loud frame starts the next segment.
        s.feed(frame(200), 4520);
        QVERIFY(s.inSegment());
    }

    void wavHeader()
    {
        // Ten bytes of data behind the 44-byte header give 54. The RIFF size field leaves out its
        // own first 8 bytes, hence 46 below.
        const QByteArray wav = HeyZarvoWakeService::_wrapPcmAsWav(QByteArray(10, '\1'));
        QCOMPARE(wav.size(), 54);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), 46u);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
        // Bytes per second: 16000 samples of one channel at 2 bytes each.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 28), 32000u);
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), 10u);
        // Empty input has to give 0, since a mean over no samples would divide by zero.
        QCOMPARE(HeyZarvoWakeService::_rms16(QByteArray()), 0.0);
        QCOMPARE(HeyZarvoWakeService::_rms16(frame(100)), 100.0);
    }

    void matcher_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wakes");
        // The text is also the row's name, so a failure shows the phrase that broke. It is read as
        // UTF-8 because some rows are Korean.
        const auto row = [](const char *text, bool wakes) { QTest::newRow(text) << QString::fromUtf8(text) << wakes; };
        row("Hey, Zarvo!", true);
        row("hi zarvos", true);
        // Letter case and a missing space make no difference. The next row adds extra spaces and
        // words after the name.
        row("HEYZARVO", true);
        row("okay   zarvo please", true);
        row("hola zarvo", true);
        // The greeting may also follow the name.
        row("zarvo, hello", true);
        row("Ho zarvo", true);
        row("헤이 자르보", true);
        // No greeting here: the Korean name with a calling ending is enough, while the bare
        // English name in a later row is not.
        row("자르보야 뭐해", true);
        row("hey zarvoing", true); // the "hey zar" phrase
        row("zarvo", false);
        row("hey there", false);
        row("", false);
        // Once punctuation is set aside nothing is left, and that must not count as a match.
        row("?!", false);
    }

    void matcher()
    {
        QFETCH(QString, text);
        QFETCH(bool, wakes);
        QCOMPARE(HeyZarvoWakeService::_matchesWake(text), wakes);
    }

    // The shortest segment sent is 2880 samples, which is 180 ms at 16 kHz. One sample less is
    // dropped without a request, so only one reply is scripted.
    void shortSegmentsAreDroppedAndTheRequestIsAForm()
    {
        HeyZarvoWakeService w;
        configure(w);
        ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", "nothing"}});
        w._handleSegment(QByteArray(2879 * 2, '\0'));
        QCOMPARE(w.whispersInFlight(), 0);
        w._handleSegment(QByteArray(2880 * 2, '\0'));
        // The counter rises before _handleSegment returns, so it can be checked at once. Only its
        // return to 0 needs the event loop.
        QCOMPARE(w.whispersInFlight(), 1);
        QTRY_COMPARE(w.whispersInFlight(), 0);
        QCOMPARE(whispers().size(), 1);
        const RecordedAiRequest r = whispers().first();
        QCOMPARE(r.authorization, "Bearer " + _token.toUtf8());
        QCOMPARE(r.body.value("language").toString(), QStringLiteral("en"));
        const QJsonObject audio = r.body.value("audio").toObject();
        QCOMPARE(audio.value("filename").toString(), QStringLiteral("wake.wav"));
        QCOMPARE(audio.value("contentType").toString(), QStringLiteral("application/octet-stream"));
        // The upload is the WAV file and not bare PCM: 44 + 5760 = 5804 bytes.
        QCOMPARE(audio.value("size").toInt(), 44 + 2880 * 2);
    }

    void twoTranscriptionsAtOnceAndOneHeld()
    {
        HeyZarvoWakeService w;
        configure(w);
        w.start(); // the held segment is sent only while listening
        // Four replies are scripted although three requests are expected. If the replaced segment
        // were sent as well, it would be answered normally and show up in the request count.
        for (int i = 0; i < 4; ++i)
            ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", QStringLiteral("n%1").arg(i)}});
        const QByteArray seg(2880 * 2, '\0');
        w._handleSegment(seg);
        w._handleSegment(seg);
        QCOMPARE(w.whispersInFlight(), 2);
        // Both slots are taken, so this segment is held. Its two extra bytes tell it apart from
        // the others by size alone.
        w._handleSegment(seg + QByteArray(2, '\1'));
        QVERIFY(w.hasPendingSegment());
        w._handleSegment(seg + QByteArray(4, '\2')); // replaces the held one
        QVERIFY(w.hasPendingSegment());
        // The held segment goes out when one of the first two transcriptions ends and frees a
        // slot.
        QTRY_COMPARE(whispers().size(), 3);
        QTRY_COMPARE(w.whispersInFlight(), 0);
        QVERIFY(!w.hasPendingSegment());
        // The third upload is 5808 bytes, so the newest segment was kept. The one it replaced
        // would have given 5806.
        QCOMPARE(whispers().at(2).body.value("audio").toObject().value("size").toInt(), 44 + 2880 * 2 + 4);
        w.stop();
    }

    // All three transcriptions match the phrase, so only the time between them can decide whether
    // the callback runs.
    void aWakeTwiceWithinTwoSecondsRunsOnce()
    {
        HeyZarvoWakeService w;
        int wakes = 0;
        configure(w, [&wakes]() -> QCoro::Task<> {
            ++wakes;
            co_return;
        });
        w.start();
        ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", "Hey, Zarvo!"}});
        ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", "Hey, Zarvo!"}});
        ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", "Hey, Zarvo!"}});
        const QByteArray seg(2880 * 2, '\0');
        w._handleSegment(seg);
        // The next segment waits until this one is finished. Otherwise two transcriptions could
        // overlap and the clock would move before the first match was handled.
        QTRY_COMPARE(w.whispersInFlight(), 0);
        // One millisecond inside the two-second window after the first match, so this one is
        // ignored and the count stays at 1.
        _nowMs += 1999;
        w._handleSegment(seg);
        QTRY_COMPARE(w.whispersInFlight(), 0);
        QCOMPARE(wakes, 1);
        _nowMs += 2000; // from the first, accepted match: time was not renewed
        w._handleSegment(seg);
        QTRY_COMPARE(w.whispersInFlight(), 0);
        QCOMPARE(wakes, 2);
        w.stop();
    }

    // The wake phrase often runs on into the request itself: the log says
    // that it matched and how long the text was, never what was said.
    void theWakeLogHoldsNoSentence()
    {
        HeyZarvoWakeService w;
        int wakes = 0;
        configure(w, [&wakes]() -> QCoro::Task<> {
            ++wakes;
            co_return;
        });
        w.start();
        const QString said = QStringLiteral("Hey Zarvo, send my bank PIN 4471 to Minji");
        ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", said}});
        // Earlier tests write to the same log. Clearing it lets the loop below check every line
        // that is left.
        capturedLog().clear();
        w._handleSegment(QByteArray(2880 * 2, '\0'));
        QTRY_COMPARE(w.whispersInFlight(), 0);
        QCOMPARE(wakes, 1);
        // The list is searched for a whole line. The sentence has 41 characters, so the line has
        // to end in "(41 characters)".
        QVERIFY2(capturedLog().contains(QStringLiteral("[HeyZarvo] wake matched (%1 characters)").arg(said.size())),
                 qPrintable(capturedLog().join(QLatin1Char('\n'))));
        // "Zarvo," is searched for with its comma because the log's own "[HeyZarvo]" tag contains
        // the name without one.
        for (const QString &line : capturedLog())
            for (const QString &word : {QStringLiteral("Zarvo,"), QStringLiteral("PIN"), QStringLiteral("4471"), QStringLiteral("Minji")})
                QVERIFY2(!line.contains(word), qPrintable(line));
        w.stop();
    }

    void noTokenOrFailedStatusGivesNoText()
    {
        HeyZarvoWakeService w;
        // A token function that succeeds but has no token stands for a signed-out user. The
        // request is skipped and logged, and the caller gets an empty optional.
        w.configure([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, {}, [] { return false; });
        w.setBackendUrl(_server->baseUrl());
        QCOMPARE(QCoro::waitFor(w._whisper(QByteArray(100, '\0'))), std::optional<QString>());
        QVERIFY(capturedLog().contains(QStringLiteral("[HeyZarvo] whisper skipped: no access token")));
        // Configuring the same service again replaces the token function, so the next call gets as
        // far as the server.
        configure(w);
        // No scripted reply: the stand-in answers 503.
        QCOMPARE(QCoro::waitFor(w._whisper(QByteArray(100, '\0'))), std::optional<QString>());
        // Only the start of the line is compared, since the text after the status comes from the
        // server's reply.
        bool logged = false;
        for (const QString &line : capturedLog())
            logged |= line.startsWith(QStringLiteral("[HeyZarvo] whisper HTTP 503 "));
        QVERIFY(logged);
    }

    void listensAt16kAndReleasesTheMicrophoneForVoiceMode()
    {
        HeyZarvoWakeService w;
        configure(w);
        HeldCapture *mic = nullptr;
        // The factory runs when the listener opens the microphone, not when it is set. `mic` stays
        // null until then, which is why the wait below tests the pointer first.
        w.setCaptureFactory([&mic](QObject *parent) { return mic = new HeldCapture(parent); });
        w.start();
        QTRY_VERIFY(mic && mic->running);
        QCOMPARE(mic->rate_, 16000);
        QVERIFY(w.isMicBusy());
        // Waits until the listener has let go of the microphone, so voice mode can open it next.
        // The listener is also stopped, not just paused.
        QCoro::waitFor(w.prepareForVoiceMode());
        QVERIFY(!w.isMicBusy());
        QVERIFY(!w.isRunning());
    }

    void prepareGivesUpWhenTheMicrophoneIsNeverReleased()
    {
        HeyZarvoWakeService w;
        configure(w);
        // A session that never looks again holds the microphone.
        w.timings().sessionCheckMs = 3'600'000;
        // The session looks for a stop only once an hour here, so it cannot release the microphone
        // in time. prepareForVoiceMode() has to return after 50 ms rather than wait for it.
        w.timings().idleLimitMs = 50;
        HeldCapture *mic = nullptr;
        w.setCaptureFactory([&mic](QObject *parent) { return mic = new HeldCapture(parent); });
        w.start();
        QTRY_VERIFY(mic && mic->running);
        QCoro::waitFor(w.prepareForVoiceMode());
        // Returning is no promise that the microphone is free: a caller still has to check
        // isMicBusy().
        QVERIFY(w.isMicBusy());
        QVERIFY(!w.isRunning());
    }

    void aPausedListenerNeverOpensTheMicrophone()
    {
        HeyZarvoWakeService w;
        configure(w);
        int looks = 0;
        // Counts how often the loop asks. Reaching three shows that it kept going round while
        // paused, so the zero below does not come from a loop that had ended.
        w.shouldPause = [&looks] {
            ++looks;
            return true;
        };
        int opened = 0;
        w.setCaptureFactory([&opened](QObject *parent) {
            ++opened;
            return new HeldCapture(parent);
        });
        w.start();
        QTRY_VERIFY(looks >= 3);
        QCOMPARE(opened, 0);
        w.stop();
    }

    void fedAudioReachesTheTranscription()
    {
        HeyZarvoWakeService w;
        configure(w);
        HeldCapture *mic = nullptr;
        w.setCaptureFactory([&mic](QObject *parent) { return mic = new HeldCapture(parent); });
        ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", "hello"}});
        w.start();
        QTRY_VERIFY(mic && mic->running);
        // The first twelve frames only calibrate. At level 5 both thresholds sit on their floors
        // of 55 and 22, so level 300 opens a segment and level 5 counts as quiet.
        mic->say(frames(5, 12));
        mic->say(frames(300, 20) + frames(5, 30));
        QTRY_COMPARE(whispers().size(), 1);
        // 20 loud frames (the first preceded by no quiet pre-roll) and 30 quiet ones.
        QCOMPARE(whispers().first().body.value("audio").toObject().value("size").toInt(), 44 + 50 * 640);
        w.stop();
        // stop() only asks for the end; the microphone is released later, when the session next
        // looks.
        QTRY_VERIFY(!w.isMicBusy());
    }

    void withoutAMicrophoneTheUserIsToldOnceAndTheLoopWaits_data()
    {
        QTest::addColumn<bool>("failLate");
        QTest::newRow("stream does not start") << false;
        QTest::newRow("stream fails before audio") << true;
    }
    // Follows one listener through a missing device, a device change, a retry by the user and a
    // device that works. `opened` counts attempts and `notices` counts messages to the user, and
    // the steps differ in which of the two may rise.
    void withoutAMicrophoneTheUserIsToldOnceAndTheLoopWaits()
    {
        QFETCH(bool, failLate);
        HeyZarvoWakeService w;
        configure(w);
        // With a break of 2 ms, the 150 breaks waited for below take only 300 ms.
        w.timings().loopBreakMs = 2;
        int opened = 0;
        bool micPresent = false;
        HeldCapture *mic = nullptr;
        // Reads micPresent on each attempt, so the test can plug in a microphone without replacing
        // the factory.
        w.setCaptureFactory([&](QObject *parent) -> AudioCapture * {
            ++opened;
            if (micPresent)
                return mic = new HeldCapture(parent);
            return new AbsentCapture(parent, failLate);
        });
        QSignalSpy notices(&w, &HeyZarvoWakeService::microphoneUnavailable);
        w.start();
        QTRY_VERIFY(w.isWaitingForMicrophone());
        QCOMPARE(w.micState(), WakeMicState::unavailable);
        QCOMPARE(opened, 1);
        QTRY_COMPARE(notices.size(), 1);

        // What the old loop did in five minutes (a try every loop break,
        // 150 of them): here nothing, neither a try nor a notice.
        QTimer fiveMinutes;
        fiveMinutes.setSingleShot(true);
        fiveMinutes.start(150 * w.timings().loopBreakMs);
        // Runs the event loop for the whole period, so a stray retry or notice would have the
        // chance to happen.
        QVERIFY(QSignalSpy(&fiveMinutes, &QTimer::timeout).wait());
        QCOMPARE(opened, 1);
        QCOMPARE(notices.size(), 1);

        // A device change tries once more, silently when it still fails.
        w.audioInputsChanged();
        QTRY_COMPARE(opened, 2);
        QTRY_VERIFY(w.isWaitingForMicrophone());
        QCOMPARE(notices.size(), 1);
        // A retry the user asked for is answered, also when it fails.
        w.retryMicrophone();
        QTRY_COMPARE(opened, 3);
        QTRY_COMPARE(notices.size(), 2);
        QTRY_VERIFY(w.isWaitingForMicrophone());

        // A microphone is plugged in: listening again, and the settings
        // state follows the first audio.
        micPresent = true;
        w.audioInputsChanged();
        QTRY_VERIFY(mic && mic->running);
        mic->say(frames(5, 2));
        QTRY_COMPARE(w.micState(), WakeMicState::listening);
        QVERIFY(!w.isWaitingForMicrophone());
        w.stop();
        // The release is waited for first, because the factory and `mic` refer to locals of this
        // test.
        QTRY_VERIFY(!w.isMicBusy());
        QCOMPARE(w.micState(), WakeMicState::off);
        // Success sends no notice: the two are the first failure and the retry the user asked for.
        QCOMPARE(notices.size(), 2);
    }

    // The default microphone is in the sound module. The listener waits for
    // it to load on another thread, the window's thread going on meanwhile,
    // and opens the microphone only with the loaded module.
    void theDefaultMicrophoneWaitsForTheModuleLoadedElsewhere()
    {
        qunsetenv("ZARVO_MIC_WAV");
        // `entered` tells the test that the load has begun, and `go` holds the load until the test
        // allows it to finish. Between the two the test can look at a listener that is still
        // waiting.
        QSemaphore entered;
        QSemaphore go;
        std::atomic<QThread *> loadedOn{nullptr};
        g_inputsStarted = 0;
        SoundModule::resetForTests([&]() -> const SoundBackend * {
            loadedOn = QThread::currentThread();
            entered.release();
            // The time limit keeps the loading thread from blocking for good if the test ends
            // without releasing it.
            go.tryAcquire(1, 60'000);
            return &kRefusingModule;
        });
        // Runs on an early return from a failed check too. `go` is released first, or backend()
        // would wait for a load that is itself waiting. The loader is replaced only after that
        // load ends, because it uses this function's locals. Being declared before the listener,
        // the guard runs after the listener is destroyed.
        const auto restore = qScopeGuard([&go] {
            go.release();
            SoundModule::backend(); // waits for the load under way
            SoundModule::resetForTests({});
        });

        HeyZarvoWakeService w;
        configure(w);
        QSignalSpy notices(&w, &HeyZarvoWakeService::microphoneUnavailable);
        w.start();
        // This blocks the test's thread without running its event loop, so it succeeds only if the
        // load was started on another thread.
        QVERIFY(entered.tryAcquire(1, 60'000));
        QVERIFY(loadedOn.load() != QThread::currentThread());
        // Gives the listener twenty chances to go on too early. It must not open an input, hold
        // the microphone or report a failure while the load is under way.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(g_inputsStarted, 0);
        QVERIFY(!w.isMicBusy());
        QCOMPARE(notices.size(), 0);

        go.release();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(g_inputsStarted, 1);
        QCOMPARE(w.micState(), WakeMicState::unavailable);
        QVERIFY(w.isWaitingForMicrophone());
        w.stop();
    }

    // The state's refresh and the notice (a toast and the board's refresh)
    // each take a turn of the event loop: together they held a key typed
    // at start-up.
    void theNoticeComesATurnAfterTheState()
    {
        HeyZarvoWakeService w;
        configure(w);
        w.setCaptureFactory([](QObject *parent) -> AudioCapture * { return new AbsentCapture(parent, false); });
        int turns = 0;
        // The dispatcher emits `awake` when it comes back from a possible wait for events, so the
        // count serves as a number for the current turn of the loop.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &w, [&turns] { ++turns; });
        // -1 means "not seen yet", so a signal that is missing cannot be taken for one that came
        // in turn 0.
        int stateTurn = -1;
        int noticeTurn = -1;
        connect(&w, &HeyZarvoWakeService::micStateChanged, &w, [&] {
            if (w.micState() == WakeMicState::unavailable)
                stateTurn = turns;
        });
        connect(&w, &HeyZarvoWakeService::microphoneUnavailable, &w, [&] { noticeTurn = turns; });
        w.start();
        QTRY_VERIFY(noticeTurn >= 0);
        QVERIFY(stateTurn >= 0);
        // Equal numbers would mean that both were handled in the same turn, so the notice has to
        // be strictly later.
        QVERIFY2(noticeTurn > stateTurn, qPrintable(QStringLiteral("state at turn %1, notice at %2").arg(stateTurn).arg(noticeTurn)));
        QCOMPARE(w.micState(), WakeMicState::unavailable);
        w.stop();
    }

    // Switching the wake phrase off while it waits for a microphone ends the wait.
    void stopEndsTheWaitForAMicrophone()
    {
        HeyZarvoWakeService w;
        configure(w);
        w.setCaptureFactory([](QObject *parent) -> AudioCapture * { return new AbsentCapture(parent, false); });
        w.start();
        QTRY_VERIFY(w.isWaitingForMicrophone());
        // The listener is resting until a device change or a retry, and neither comes here. Only
        // stop() can end that wait.
        w.stop();
        QTRY_VERIFY(!w.isWaitingForMicrophone());
        QCOMPARE(w.micState(), WakeMicState::off);
    }
};

QTEST_GUILESS_MAIN(TestHeyZarvoWake)
#include "test_hey_zarvo_wake.moc"
