#include "provider_from_store.h"
#include "test_paths.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kEmail = QStringLiteral("kim@example.com");
constexpr int kWaitMs = 60'000;

// Long, with Korean, emoji (two units each) and line breaks, so that a cut
// anywhere would show.
QString longAnswer()
{
    QString text;
    for (int i = 0; text.size() < 1873; ++i)
        text += QStringLiteral("%1. 회의 자료를 정리했어요 📎 and the notes follow;\n").arg(i);
    return text + QStringLiteral("끝.");
}

} // namespace

// A chat answer is typed out over many seconds. Whenever the process ends,
// by SIGTERM or by SIGKILL, the next start shows that answer whole or not at
// all: never cut where the typing had got to, never an empty answer.
class TestAnswerOnQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerIsWholeOrAbsent_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("steps"); // typing steps shown before the signal
        QTest::addColumn<bool>("mustBeThere");

        // The way out writes every store: the answer is there, whole.
        QTest::newRow("SIGTERM before the first step") << int(SIGTERM) << 0 << true;
        QTest::newRow("SIGTERM while typing") << int(SIGTERM) << 40 << true;
        // Nothing runs on SIGKILL: whatever was written before stands.
        QTest::newRow("SIGKILL before the first step") << int(SIGKILL) << 0 << false;
        QTest::newRow("SIGKILL while typing") << int(SIGKILL) << 40 << false;
        QTest::newRow("SIGKILL after a timed save") << int(SIGKILL) << 120 << false;
    }

    void answerIsWholeOrAbsent()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, steps);
        QFETCH(bool, mustBeThere);

        const QString tool = TestPaths::binaryDir() + QStringLiteral("/tests/answer_child");
        if (!QFile::exists(tool))
            QSKIP("answer_child is not built");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString storePath = dir.filePath(QStringLiteral("prefs.json"));
        const QString answerPath = dir.filePath(QStringLiteral("answer.txt"));
        const QString answer = longAnswer();
        {
            QFile file(answerPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(answer.toUtf8());
        }

        QProcess child;
        child.setProgram(tool);
        child.setArguments({storePath, kEmail, answerPath, QString::number(steps)});
        child.start();
        QVERIFY(child.waitForStarted(kWaitMs));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("typing")
                                     || child.state() != QProcess::Running,
                                 kWaitMs);
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        QVERIFY(child.waitForFinished(kWaitMs));
        out += child.readAllStandardOutput();
        if (signalNumber == SIGTERM) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(out.contains("exited"), out.constData());
        }

        // The next start.
        ZarvoProvider provider;
        startFromStore(provider, storePath, kEmail);
        const QList<ChatTabPtr> &tabs = provider.chat().chatTabs();
        QList<ChatMessagePtr> answers;
        for (const ChatTabPtr &tab : tabs)
            for (const ChatMessagePtr &m : tab->messages)
                if (!m->isUser)
                    answers.append(m);
        QVERIFY(answers.size() <= 1);
        if (mustBeThere)
            QCOMPARE(answers.size(), 1);
        if (!answers.isEmpty()) {
            QCOMPARE(answers.first()->text.size(), answer.size());
            QCOMPARE(answers.first()->text, answer);
            QVERIFY(!answers.first()->isStreaming);
        }
    }
};

QTEST_MAIN(TestAnswerOnQuit)
#include "test_answer_on_quit.moc"
