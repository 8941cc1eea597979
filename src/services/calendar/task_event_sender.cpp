/*
 * Posts task drafts to the calendar one request at a time on a worker thread and returns the tally
 * to the awaiting caller. send() fills a shared Batch and queues it to the worker; sendNext()
 * posts one draft, records the answer and goes on until the drafts end or the stop flag is set.
 * finish() then queues the result to the BatchDone object, whose signal resumes send(). While the
 * worker runs, send() leaves the batch alone, and the atomic flag carries a stop across the
 * threads.
 */
#include "services/calendar/task_event_sender.h"

#include "services/calendar/calendar_event_rules.h"
#include "services/google/google_auth_client.h"
#include "utils/url_utils.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Brings a batch's result back to the UI thread and wakes its await.
class BatchDone : public QObject
{
    Q_OBJECT
public:
    // Written in this object's own thread just before done() is emitted, so the resumed coroutine
    // reads it without a lock.
    TaskEventSendResult result;

Q_SIGNALS:
    void done();
};

struct Batch
{
    QUrl url;
    QByteArray authorization;
    int timeoutMs = 0;
    TaskEventPace pace;
    QList<TaskEventDraft> drafts;
    // Shared on its own, so the lambda watching the lifeline can hold the flag without keeping the
    // whole batch alive.
    std::shared_ptr<std::atomic<bool>> stop;
    // Lives in the awaiting coroutine's frame, which stays until it fires.
    BatchDone *reply = nullptr;
    TaskEventSendResult result;
    // Index of the draft to send next, and the position reported in inserted and failed.
    int next = 0;
};

} // namespace

// With a burst of 20 and an interval of 200, twenty calls at time 0 return 0 and the next returns
// 200. Asked again at 200, one token is back and the call returns 0.
qint64 RequestPace::take(const TaskEventPace &pace, qint64 nowMs)
{
    if (pace.intervalMs <= 0)
        return 0;
    // A burst below 1 could never gather the whole token a request needs.
    const int burst = std::max(1, pace.burst);
    if (_at < 0)
        _tokens = burst;
    else
        _tokens = std::min<double>(burst, _tokens + double(std::max<qint64>(0, nowMs - _at)) / pace.intervalMs);
    // Moved on even when the request is refused, because the time up to now is already in _tokens
    // and would otherwise count twice.
    _at = nowMs;
    // Whole requests, give or take the rounding of the fractions added up.
    if (_tokens >= 1 - 1e-9) {
        _tokens = std::max(0.0, _tokens - 1);
        return 0;
    }
    // With 0.25 of a token left at an interval of 200, the wait is 0.75 * 200 = 150 ms. It is at
    // least 1, since the caller reads 0 as leave to send.
    return std::max<qint64>(1, qint64(std::ceil((1 - _tokens) * pace.intervalMs)));
}

// Lives on the sender's thread, with a network access of its own there.
class TaskEventSender::Worker : public QObject
{
public:
    void run(std::shared_ptr<Batch> batch)
    {
        // Made on the first run and not in the constructor, which runs on the creating thread: a
        // network manager must be used in the thread it lives in.
        if (!_network) {
            _network = new QNetworkAccessManager(this);
            // Google's endpoints never redirect these calls; following one
            // would hand the bearer token to wherever it points.
            _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        sendNext(std::move(batch));
    }

private:
    void sendNext(std::shared_ptr<Batch> batch)
    {
        if (batch->next >= batch->drafts.size() || batch->stop->load()) {
            // A stop that arrives after the last draft was answered leaves this false, as nothing
            // remained unsent.
            batch->result.stopped = batch->next < batch->drafts.size();
            finish(*batch);
            return;
        }
        // Started once and kept with _pace across batches, so a new batch goes on with the tokens
        // the last one left.
        if (!_clock.isValid())
            _clock.start();
        if (const qint64 wait = _pace.take(batch->pace, _clock.elapsed()); wait > 0) {
            // A sign-out meanwhile is seen when the wait ends: nothing goes
            // out after it.
            QTimer::singleShot(std::chrono::milliseconds(wait), this, [this, batch] { sendNext(batch); });
            return;
        }
        const TaskEventDraft &draft = batch->drafts.at(batch->next);
        QNetworkRequest request(batch->url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", batch->authorization);
        request.setTransferTimeout(batch->timeoutMs);
        const QByteArray body = QJsonDocument(CalendarEventRules::taskEventBody(draft.marker, draft.rawText,
                                                                                 draft.displayText, draft.date))
                                    .toJson(QJsonDocument::Compact);
        QNetworkReply *reply = _network->post(request, body);
        // With the worker as context, the handler runs on its thread and is dropped if the worker
        // goes first.
        connect(reply, &QNetworkReply::finished, this, [this, reply, batch] {
            reply->deleteLater();
            HttpResult answer;
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = reply->read(400);
            // Status 0 means no HTTP answer came. A transfer timeout aborts the reply, which Qt
            // reports as OperationCanceledError.
            if (answer.status == 0)
                answer.error = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("request timed out")
                                                                                        : reply->errorString();
            if (answer.ok())
                batch->result.inserted.append(batch->next);
            else
                batch->result.failed.append({batch->next, answer.describe()});
            // Moves on after a failure too: each draft gets one attempt, and one refusal does not
            // hold up the rest.
            ++batch->next;
            sendNext(batch);
        });
    }

    static void finish(Batch &batch)
    {
        // Handed over in the receiver's own thread.
        BatchDone *reply = batch.reply;
        // The lambda takes the result by move and the pointer by value, so it does not depend on
        // the batch, which may be gone when it runs.
        QMetaObject::invokeMethod(
            reply,
            [reply, result = std::move(batch.result)]() mutable {
                reply->result = std::move(result);
                Q_EMIT reply->done();
            },
            Qt::QueuedConnection);
    }

    QNetworkAccessManager *_network = nullptr;
    QElapsedTimer _clock;
    RequestPace _pace;
};

TaskEventSender::TaskEventSender(QObject *parent)
    : QObject(parent)
    , _thread(new QThread(this))
    , _worker(new Worker)
{
    _thread->setObjectName(QStringLiteral("TaskEventSender"));
    // Possible only because the worker was made without a parent: Qt does not move an object that
    // has one. Its deletion is therefore tied to the thread's finished signal below.
    _worker->moveToThread(_thread);
    connect(_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread->start();
}

TaskEventSender::~TaskEventSender()
{
    _thread->quit();
    // Blocks until the thread has ended, since destroying a QThread that still runs aborts the
    // process.
    _thread->wait();
}

QCoro::Task<TaskEventSendResult> TaskEventSender::send(QUrl eventsUrl, QString accessToken, int timeoutMs,
                                                        QList<TaskEventDraft> drafts, QObject *lifeline,
                                                        TaskEventPace pace)
{
    if (drafts.isEmpty())
        co_return TaskEventSendResult{};
    auto batch = std::make_shared<Batch>();
    batch->stop = std::make_shared<std::atomic<bool>>(false);
    const auto done = std::make_unique<BatchDone>();
    if (!lifeline || !mayCarryBearerToken(eventsUrl)) {
        TaskEventSendResult refused;
        // With both lists empty and stopped set, the caller reads every draft as not sent.
        refused.stopped = true;
        co_return refused;
    }
    batch->url = eventsUrl;
    batch->authorization = "Bearer " + accessToken.toUtf8();
    batch->timeoutMs = timeoutMs;
    batch->pace = pace;
    batch->drafts = std::move(drafts);
    batch->reply = done.get();
    // The flag is atomic because it is set here and read on the worker's thread. A request already
    // out is still finished and recorded.
    const QMetaObject::Connection watch = connect(lifeline, &QObject::destroyed, done.get(),
                                                  [stop = batch->stop] { stop->store(true); });
    // The sender may be destroyed before the coroutine resumes; this pointer then reads null and
    // _underWay is left untouched.
    QPointer<TaskEventSender> self(this);
    // Entered before the hand-over, so hasUnderWay() answers true from the moment the batch is
    // queued.
    for (const TaskEventDraft &d : std::as_const(batch->drafts))
        _underWay.insert(d.marker);
    QMetaObject::invokeMethod(_worker, [worker = _worker, batch] { worker->run(batch); }, Qt::QueuedConnection);
    co_await qCoro(done.get(), &BatchDone::done);
    disconnect(watch);
    // Taken out whatever the outcome, so a later pass can try failed or unsent tasks again.
    if (self)
        for (const TaskEventDraft &d : std::as_const(batch->drafts))
            _underWay.remove(d.marker);
    co_return std::move(done->result);
}

#include "task_event_sender.moc"
