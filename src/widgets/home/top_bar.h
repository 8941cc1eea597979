#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class BrowserAgentDropZone;
class QLabel;
class QTimer;
class TapBox;
class QVariantAnimation;

// Texts the wide and the narrow top bar share.
namespace TopBarText {

// Wide bar: "2025년 3월 7일 (금)  09:05" / "Fri, Mar 7, 2025  09:05".
QString topDate(AppLocale locale, const QDateTime &now);
// Narrow bar: "3월 7일 (금)" / "Mar 7".
QString shortDate(AppLocale locale, const QDateTime &now);
// The first open urgent task in list order: its D-day text, two blanks and
// its clean text (or the clean text alone); none without one.
std::optional<QString> urgentLine(const QList<TaskItem> &tasks);
QString languageBadge(AppLocale locale);
// The language badge's text colour in the light or the dark theme, and its
// face: `base` at 10 px in bold.
QColor languageBadgeColor(bool dark);
QFont languageBadgeFont(QFont base);

} // namespace TopBarText

// The red pill of the urgent line: one line, cut with an ellipsis at the
// width it gets, never wider than its text.
class UrgentPill : public QWidget
{
public:
    explicit UrgentPill(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 22}; }
    // The text as painted at a pill width of `width`.
    QString shownText(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _text;
    // The text's advance in the pill's font, measured once: the bar asks
    // for it at every notification.
    mutable std::optional<int> _advance;
};

// The wide layout's top bar: brand, date and time, the urgent pill, the
// browser-agent drop zone, the language badge and the settings button.
// Brought up to date on every notification, and at every turn of the
// minute, which one single-shot timer waits for.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    explicit TopBar(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();

    // How much of the date the bar's width leaves room for, widest first.
    enum class DateForm { full, dayOnly, none };
    DateForm dateForm() const { return _dateForm; }
    // Narrower than this, the urgent pill would show little more than its
    // ellipsis; it gives way to the drop zone's minimum instead.
    static constexpr int kPillMinWidth = 96;
    // The urgent line keeps this much of its text before the date may show.
    static constexpr int kPillReadableWidth = 200;

    QLabel *dateLabel() const { return _date; }
    UrgentPill *urgentPill() const { return _urgent; }
    QLabel *languageLabel() const { return _language; }
    TapBox *settingsButton() const { return _settings; }
    BrowserAgentDropZone *dropZone() const { return _dropZone; }
    // Fires at the next turn of the minute, read from the clock seam.
    QTimer *minuteTimer() const { return _minuteTimer; }
    // How long from `now` until the minute turns (1..60000 ms).
    static int msToNextMinute(const QDateTime &now);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Drops the secondary parts (the date, then the urgent pill) that the
    // width cannot hold beside the drop zone's minimum.
    void fitWidth();
    void armMinuteTimer();

    ZarvoProvider &_provider;
    QLabel *_brand;
    QLabel *_date;
    DateForm _dateForm = DateForm::full;
    // A text's advance in the date's font, kept until the text or the font
    // changes: the bar fits itself at every notification, and measuring
    // the two date forms each time shaped them again.
    struct Measured
    {
        QString text;
        QFont font;
        int advance = 0;
    };
    int advanceOf(Measured &kept, const QString &text) const;
    Measured _fullDate;
    Measured _shortDate;
    bool _hasUrgent = false;
    UrgentPill *_urgent;
    BrowserAgentDropZone *_dropZone;
    QLabel *_language;
    TapBox *_settings;
    // 0 closed (gear) .. 1 open (cross), animated.
    qreal _open = 0;
    std::optional<bool> _paintedDark;
    QVariantAnimation *_settingsAnim;
    QTimer *_minuteTimer;
};
