#pragma once

#include <QRect>
#include <QWidget>

class ApprovalCardStack;
class QLabel;
class QFrame;
class ZarvoProvider;

// The window's corner for what agents outside the chat want or do: the open
// requests of voice mode and of remote coding jobs, and a notice with the
// prompt and folder of the remote job running now. Takes the pointer only
// where it shows; hidden when there is nothing to show.
class ConsentOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMargin = 16;
    // Above the chat's input row, which sits at the bottom of the window.
    static constexpr int kBottomMargin = 76;

    ConsentOverlay(ZarvoProvider &provider, QWidget *parent = nullptr);

    // Lays the overlay out at the bottom right of the area (the host's rect).
    void place(const QRect &area);

    ApprovalCardStack *cards() const { return _cards; }
    QFrame *jobNotice() const { return _notice; }
    QString jobNoticeText() const;

private:
    void refresh();

    ZarvoProvider &_provider;
    QRect _area;
    QFrame *_notice;
    QLabel *_noticeTitle;
    QLabel *_noticeBody;
    ApprovalCardStack *_cards;
};
