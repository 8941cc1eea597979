#pragma once

#include "models/proactive_message.h"

#include <QFont>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class ApprovalCardStack;
class ZarvoProvider;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class Spinner;

// The mini chat card of the proactive bubble: the user answers the oldest
// pending message in place; each line goes to the AI with the message's
// situation and may run one action. The overlay owns the turn list and keeps
// it per message, so a reopened card shows the conversation so far.
class BubbleChat : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kMaxHeight = 480;
    static constexpr int kMaxBubbleWidth = 300;

    using Turns = std::shared_ptr<QList<BubbleTurn>>;

    BubbleChat(ZarvoProvider &provider, ProactiveMessage message, Turns turns, QWidget *parent = nullptr);

    std::function<void()> onChanged;
    std::function<void()> onClose;
    std::function<void()> onContinueInChat;
    std::function<void()> onDragStart;
    std::function<void(QPointF)> onDragUpdate; // optional: without it the header does not drag
    std::function<void(QPointF)> onDragEnd;    // release velocity, pixels per second

    const ProactiveMessage &message() const { return _message; }
    // The newer pending messages, shown below the conversation, so the card
    // shows every message the bubble's badge counts.
    void setWaiting(const QList<ProactiveMessage> &waiting);
    QStringList waitingTexts() const { return _waitingTexts; }
    bool isSending() const { return _sending; }
    QLineEdit *input() const { return _input; }
    // The bubble's open requests (deleting, opening a link, the agent, mail).
    ApprovalCardStack *consentCards() const { return _consent; }
    // The card's height for its content, at most kMaxHeight (more only
    // while a request card needs the room).
    int cardHeight() const;

    QCoro::Task<> _send();
    void _scrollDown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QToolButton *_miniBtn(int icon, const QString &tooltip, std::function<void()> action);
    void rebuildTurns();
    QWidget *turnLine(const QString &text, bool isUser, const QString &name, QWidget *parent) const;
    int consentHeight() const;
    void applyHeaderDrag();

    ZarvoProvider &_provider;
    ProactiveMessage _message;
    Turns _turns;
    QFont _turnFont;
    qsizetype _shownTurns = 0;
    QWidget *_ringRow = nullptr;
    bool _sending = false;
    QWidget *_header = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QWidget *_waitingBox = nullptr;
    QVBoxLayout *_waitingLayout = nullptr;
    QStringList _waitingTexts;
    QLineEdit *_input = nullptr;
    ApprovalCardStack *_consent = nullptr;
    bool _firstShow = true;
};
