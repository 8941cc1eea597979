#pragma once

#include "l10n/strings.h"
#include "models/chat_tab.h"

#include <QDateTime>
#include <QWidget>

class ZarvoProvider;
class VoiceModeBar;
class ChatMessageList;
class ChatTabStrip;
class ChatDropOverlay;
class ChatInputRow;
class EmptyChatHints;
class IndicatorMark;
class ApprovalCardStack;
class QLabel;
class QPushButton;
class QVariantAnimation;
class TapBox;

// Durations and limits of the chat panel; tests read them.
struct ChatPanelTimings
{
    static constexpr int kAreaAnimMs = 280;        // docked message area to its new height
    static constexpr int kAutoScrollGapMs = 80;    // at most one auto-scroll animation this often
    static constexpr int kAutoScrollBusyMs = 220;
    static constexpr int kAutoScrollIdleMs = 380;
    static constexpr int kScrollToBottomMs = 460;
    static constexpr int kAtBottomSlack = 40;      // pixels from the end that still count as the end
    static constexpr double kInitialHeight = 180;
    static constexpr double kAutoExpandHeight = 240;
    static constexpr double kMinHeight = 80;
    static constexpr double kMaxHeight = 500;
};

// The chat panel: docked under the memo editor (tab strip and a resizable
// message area over the input row, shown once expanded) or filling the memo
// pad's body in centre mode. It holds no chat data: every rebuild reads the
// state object's chat and shows what differs.
class AiChatBar : public QWidget
{
    Q_OBJECT
public:
    AiChatBar(ZarvoProvider &provider, bool centerMode, QWidget *parent = nullptr);
    ~AiChatBar() override;

    bool centerMode() const { return _centerMode; }
    void refresh();

    // View state.
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!_expanded); }
    double panelHeight() const { return _panelHeight; }
    bool atBottom() const { return _atBottom; }
    bool showNewPill() const { return _showNewPill; }
    bool liveViewVisible() const { return _liveViewVisible; }
    bool busy() const;

    // One vertical drag of the handle by dy pixels (up is negative: taller).
    void dragHandle(double dy);
    // The current height of the docked message area (it animates).
    int messageAreaHeight() const;
    void _scrollToBottom(int durationMs = ChatPanelTimings::kScrollToBottomMs);
    // "7s", "2m 05s" ("7초", "2분 05초"): the browser agent's elapsed time.
    static QString _formatElapsed(int seconds, const S &s);
    // How many scroll animations this panel has started.
    int scrollAnimationsStarted() const { return _scrollAnimations; }

    ChatMessageList *messageList() const { return _list; }
    QWidget *messageArea() const { return _area; }
    QVariantAnimation *areaAnimation() const { return _areaAnim; }
    TapBox *newMessagesPill() const { return _pill; }
    ChatTabStrip *tabStrip() const { return _tabs; }
    QWidget *busyLine() const { return _busyLine; }
    QPushButton *stopAgentButton() const { return _stopAgent; }
    ApprovalCardStack *approvalCards() const { return _approvals; }
    QString busyText() const;
    QWidget *browserAgentStrip() const { return _browserStrip; }
    // Null until a browser run first has something to show.
    QWidget *browserLiveView() const { return _liveView; }
    VoiceModeBar *voiceModeBar() const { return _voiceBar; }
    TapBox *expandToggle() const { return _expandToggle; }
    ChatInputRow *inputRow() const { return _input; }
    ChatDropOverlay *dropOverlay() const { return _drop; }
    // Shown in the centre placement while the current tab has no messages.
    EmptyChatHints *emptyHints() const { return _hints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onScrollChanged();
    void _autoScrollIfActive(bool busy);
    void setPillShown(bool shown);
    void applyAreaHeight(bool animate);
    void openScreenshot(const QString &url);
    void applyTheme();
    void refreshHints(bool empty);
    // Artifact lines are drawn by cards placed over their rows.
    void syncArtifactCards();

    ZarvoProvider &_provider;
    const bool _centerMode;
    bool _expanded = false;
    double _panelHeight = ChatPanelTimings::kInitialHeight;
    bool _liveViewVisible = true;
    bool _atBottom = true;
    bool _showNewPill = false;
    qint64 _lastAutoScrollAt = 0;
    int _scrollAnimations = 0;
    bool _dark = false;
    bool _autoExpandPending = false;

    QWidget *_browserStrip;
    QWidget *_liveView = nullptr;
    QWidget *_chatArea;
    QWidget *_handle;
    ChatTabStrip *_tabs;
    QWidget *_area;
    ChatMessageList *_list;
    TapBox *_pill;
    QWidget *_pillRow;
    // The newest message of the last rebuild: a new one of the user's own
    // is told from an answer.
    ChatMessagePtr _newestSeen;
    QWidget *_busyLine;
    IndicatorMark *_busyDot;
    IndicatorMark *_busyBrowserDot;
    QLabel *_busyLabel;
    QPushButton *_stopAgent;
    ApprovalCardStack *_approvals;
    QWidget *_inputRow;
    TapBox *_expandToggle;
    ChatInputRow *_input;
    ChatDropOverlay *_drop;
    EmptyChatHints *_hints = nullptr;
    QString _hintsLook;
    VoiceModeBar *_voiceBar;
    QVariantAnimation *_areaAnim;
    QVariantAnimation *_scrollAnim;
    int _areaTarget = -1;
    int _scrollFrom = 0;
    // Where the list stood when the panel closed (voice mode, a collapse):
    // it opens there again, or at the end when it stood at the end.
    int _closedScroll = 0;
    bool _closedAtBottom = true;
    // A panel never opened yet opens at the latest message, as one closed at
    // the end does (voice mode adds to a closed panel).
    bool _reopening = true;
};
