#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class SlackService;
class QTimer;

// Named intervals of the Slack intake; tests shorten them.
struct SlackIntakeTimings
{
    int batchMs = 4'000; // a batch closes this long after its last line
};

// Slack's share of the state: the Socket Mode client with its stored
// tokens, the lines gathered into batches, and the batches turned by the AI
// into task lines on the current memo page with an incoming notice.
class SlackController : public QObject
{
    Q_OBJECT
public:
    explicit SlackController(ZarvoProvider &provider);
    ~SlackController() override;

    SlackService &slack() const { return *_slack; }
    const QStringList &pendingSlackLines() const { return _pending; }
    QTimer *slackBatchTimer() const { return _batchTimer; }
    SlackIntakeTimings &timings() { return _timings; }

    void _initSlack();
    void _onSlackMessage(const QString &line);
    QCoro::Task<> ingestPushedLines(QStringList lines);
    QCoro::Task<> setSlackTokens(QString appToken, QString botToken);
    QCoro::Task<> disconnectSlack();

    bool isSlackReady() const;
    bool isSlackConnected() const;
    // For display only: the masked form of the tokens held, empty when none.
    QString slackAppToken() const;
    QString slackBotToken() const;

    // "push:" and a stable hash of the whole line.
    static QString keyOf(const QString &line);
    // A message the AI could not read, as one marked memo line ("Slack | "
    // and its text, line breaks folded, cut to kUnsortedLineChars) and the
    // details its task keeps (where and from whom).
    struct UnsortedLine
    {
        QString line;
        QString details;
    };
    static constexpr qsizetype kUnsortedLineChars = 200;
    static UnsortedLine unsortedLineOf(const QString &pushed);
    static constexpr qsizetype kMaxSeenKeys = 500;

    void dispose();

private:
    // The pushed line with the channel's and the person's names in place of
    // their ids, where Slack gives them.
    QCoro::Task<QString> namedLine(QString line);

    ZarvoProvider &_provider;
    SlackService *_slack;
    SlackIntakeTimings _timings;
    QTimer *_batchTimer;
    QStringList _pending;
};
