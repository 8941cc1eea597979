#pragma once

#include <QWidget>

#include <optional>
#include <utility>

class ZarvoProvider;
struct S;
class MemoPad;
class QLabel;
class QScrollArea;
class Spinner;
class TapBox;
class ToggleAnimation;

// The memo pad's header row: title, connectors, task count and cloud
// refresh on the left; the memo / chat switch, screenshot, sort toggle,
// keyword chip, zoom badge and analysis indicator on the right. It holds no
// state: refresh() re-reads everything from the state and the memo pad.
class MemoPadHeader : public QWidget
{
    Q_OBJECT
public:
    // The memo / chat switch and the sort toggle change state over this long.
    static constexpr int kToggleMs = 150;

    MemoPadHeader(ZarvoProvider &provider, MemoPad &pad, QWidget *parent = nullptr);

    void refresh();

    QWidget *calendarButtonSlot() const { return _calendarSlot; }
    QLabel *title() const { return _title; }
    QWidget *connectorsSlot() const { return _connectors; }
    QLabel *countLabel() const { return _count; }
    TapBox *refreshButton() const { return _refresh; }
    TapBox *memoSegment() const { return _memoSegment; }
    TapBox *chatSegment() const { return _chatSegment; }
    TapBox *screenshotButton() const { return _screenshot; }
    TapBox *sortToggle() const { return _sort; }
    TapBox *keywordChip() const { return _chip; }
    QLabel *zoomBadge() const { return _zoom; }
    Spinner *analysisSpinner() const { return _analysisSpinner; }
    QWidget *analysisDone() const { return _analysisDone; }

    // How the row fits its width: the right group's buttons keep their
    // labels when there is room, show their icons alone when not, and move
    // under the left group when even that does not fit beside it.
    bool compact() const { return _compact; }
    bool wrapped() const { return _wrapped; }
    QScrollArea *leftGroup() const { return _leftScroll; }
    QWidget *rightGroup() const { return _right; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Signed in for sync: the back-end client holds a token.
    bool signedIn() const;
    // Whether the keyword chip shows the keyword's colour (a line matched).
    bool chipColored() const { return _chipColored; }

    // How far the switch has moved to "채팅" (0 memo, 1 chat) and the sort
    // toggle to "Sorted" (0 off, 1 on), and the animations that move them.
    qreal modeProgress() const;
    qreal sortProgress() const;
    ToggleAnimation *modeAnimation() const { return _modeAnim; }
    ToggleAnimation *sortAnimation() const { return _sortAnim; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLeft();
    void buildRight(class QLayout *row);
    TapBox *makeSegment(bool chat);
    void setCompact(bool compact);
    void setLabels(const S &s);
    // Chooses labels or icons and one row or two for the current width.
    void fitRow();
    void fitLeft(int room);
    int rightWidth(bool compact) const;
    int leftWidth() const;

    ZarvoProvider &_provider;
    MemoPad &_pad;
    QScrollArea *_leftScroll = nullptr;
    QWidget *_left = nullptr;
    QWidget *_right = nullptr;
    class FlowLayout *_rightFlow = nullptr;
    bool _compact = false;
    bool _wrapped = false;
    QWidget *_calendarSlot = nullptr;
    QWidget *_calendarGap = nullptr;
    QLabel *_title = nullptr;
    QWidget *_connectors = nullptr;
    QLabel *_count = nullptr;
    TapBox *_refresh = nullptr;
    Spinner *_refreshSpinner = nullptr;
    TapBox *_memoSegment = nullptr;
    TapBox *_chatSegment = nullptr;
    TapBox *_screenshot = nullptr;
    TapBox *_sort = nullptr;
    TapBox *_chip = nullptr;
    QLabel *_zoom = nullptr;
    Spinner *_analysisSpinner = nullptr;
    QWidget *_analysisDone = nullptr;
    ToggleAnimation *_modeAnim = nullptr;
    ToggleAnimation *_sortAnim = nullptr;
    bool _built = false;
    bool _centerChat = false;
    bool _chipColored = false;
    QString _keyword;
    // The language and theme the buttons' labels were measured and drawn in.
    std::optional<std::pair<int, bool>> _labelsLook;
};
