#include "fake_desktop_input.h"
#include "platform/process_table.h"
#include "services/agent/tools/kakao_talk_send_tool.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// KakaoTalk is driven through its window on Zarvo's display: the program the
// card names, and the one that gets the keys, is the messenger with a window
// here, never one that another session of the same user runs elsewhere.
class TestMessengerOnDisplay : public QObject
{
    Q_OBJECT

    // A process named KakaoTalk, from a program of its own folder.
    static bool startMessenger(QProcess &process, const QTemporaryDir &folder)
    {
        const QString program = folder.filePath(QStringLiteral("KakaoTalk"));
        if (!QFile::copy(QStringLiteral("/bin/sleep"), program))
            return false;
        process.start(program, {QStringLiteral("60")});
        return process.waitForStarted();
    }

private Q_SLOTS:
    void namesTheMessengerWithAWindowHere()
    {
        QTemporaryDir elsewhereBin;
        QTemporaryDir hereBin;
        QProcess elsewhere;
        QProcess here;
        auto end = qScopeGuard([&] {
            ProcessTable::scope = nullptr;
            for (QProcess *p : {&elsewhere, &here}) {
                p->kill();
                p->waitForFinished(10'000);
            }
        });
        // The other session's messenger started first: a search of every
        // process finds it before the one on this display.
        QVERIFY(startMessenger(elsewhere, elsewhereBin));
        QVERIFY(startMessenger(here, hereBin));
        const qint64 elsewherePid = elsewhere.processId();
        const qint64 herePid = here.processId();
        // Only these two: another test's messenger is none of this test's.
        ProcessTable::scope = [elsewherePid, herePid](qint64 pid) { return pid == elsewherePid || pid == herePid; };
        QTRY_COMPARE(ProcessTable::nameOf(herePid), QStringLiteral("KakaoTalk"));

        FakeDesktopInput input;
        input.windowList = {DesktopWindow{herePid, QStringLiteral("KakaoTalk")}};
        KakaoTalkSendTool tool(&input);
        tool.setLocale(AppLocale::en);
        const QJsonObject args{{QStringLiteral("recipient"), QStringLiteral("Team")}, {QStringLiteral("message"), QStringLiteral("hi")}};
        QCOMPARE(tool.outsideProgram(args),
                 std::optional<QString>(QFileInfo(hereBin.filePath(QStringLiteral("KakaoTalk"))).canonicalFilePath()));
        QCOMPARE(tool.unavailable(args), std::optional<QString>());

        // Only the other session's messenger runs: none here takes the keys,
        // and the card is never shown.
        input.windowList = {DesktopWindow{elsewherePid + 100000, QStringLiteral("Other")}};
        QCOMPARE(tool.outsideProgram(args), std::optional<QString>());
        QCOMPARE(tool.unavailable(args), std::optional<QString>(QStringLiteral("Can't find the KakaoTalk window.")));
        ProcessTable::scope = [](qint64) { return false; };
        QCOMPARE(tool.unavailable(args),
                 std::optional<QString>(QStringLiteral("KakaoTalk is not running. Start KakaoTalk first.")));
        // Nothing to send stays the call's own failure.
        QCOMPARE(tool.unavailable(QJsonObject{{QStringLiteral("recipient"), QStringLiteral("Team")}}), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestMessengerOnDisplay)
#include "test_messenger_on_display.moc"
