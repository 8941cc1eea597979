/*
 * Forms the header texts used by both home layouts, draws the urgent pill and runs the wide top
 * bar. State changes reach TopBar::refresh(), which updates the pill's text and then calls
 * fitWidth() to share out the room between pill and date. A resize and the minute timer go
 * straight to fitWidth(), since they change only the width or the time. Measured text widths are
 * cached and must be dropped when their text or font changes, because the fitting relies on them.
 */
#include "widgets/home/top_bar.h"

#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/home/browser_agent_drop_zone.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QtMath>
#include <QVariantAnimation>

namespace {

const QColor kUrgentRed(0xDC, 0x26, 0x26);
constexpr int kSettingsMs = 200;

// Pads to two digits with a leading zero: 7 becomes "07" and 12 stays "12".
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// dayOfWeek() counts from 1 for Monday to 7 for Sunday, hence the minus one. The date must be
// valid: an invalid one gives 0 and would index before the table.
QString koWeekday(const QDate &date)
{
    static const char *const letters[] = {"월", "화", "수", "목", "금", "토", "일"};
    return QString::fromUtf8(letters[date.dayOfWeek() - 1]);
}

QString enWeekday(const QDate &date)
{
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return QString::fromLatin1(names[date.dayOfWeek() - 1]);
}

// month() runs from 1 to 12, so March reads names[2]. As with the weekdays, the date must be
// valid.
QString enMonth(const QDate &date)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(names[date.month() - 1]);
}

} // namespace

namespace TopBarText {

// Day and month names come from the tables above, so the text follows the app's language and not
// the system's. The day is not padded, but the time is, on a 24-hour clock.
QString topDate(AppLocale locale, const QDateTime &now)
{
    const QDate d = now.date();
    const QString time = two(now.time().hour()) + QLatin1Char(':') + two(now.time().minute());
    if (locale == AppLocale::ko)
        return QString::number(d.year()) + QStringLiteral("년 ") + QString::number(d.month()) + QStringLiteral("월 ")
               + QString::number(d.day()) + QStringLiteral("일 (") + koWeekday(d) + QStringLiteral(")  ") + time;
    return enWeekday(d) + QStringLiteral(", ") + enMonth(d) + QLatin1Char(' ') + QString::number(d.day())
           + QStringLiteral(", ") + QString::number(d.year()) + QStringLiteral("  ") + time;
}

QString shortDate(AppLocale locale, const QDateTime &now)
{
    const QDate d = now.date();
    if (locale == AppLocale::ko)
        return QString::number(d.month()) + QStringLiteral("월 ") + QString::number(d.day()) + QStringLiteral("일 (")
               + koWeekday(d) + QLatin1Char(')');
    return enMonth(d) + QLatin1Char(' ') + QString::number(d.day());
}

// List order alone decides: the search stops at the first task that is urgent and not completed,
// even if a later one is due sooner.
std::optional<QString> urgentLine(const QList<TaskItem> &tasks)
{
    for (const TaskItem &t : tasks) {
        if (t.priority != TaskPriority::urgent || t.isCompleted)
            continue;
        const std::optional<QString> dday = t.dDayText();
        // An empty D-day text counts as none; otherwise the line would begin with the two blanks.
        // UrgentPill::shownText() looks for those blanks to tell the D-day from the title, so both
        // places must use the same separator.
        if (dday && !dday->isEmpty())
            return *dday + QStringLiteral("  ") + t.cleanDisplayText();
        return t.cleanDisplayText();
    }
    return std::nullopt;
}

QString languageBadge(AppLocale locale)
{
    return locale == AppLocale::ko ? QStringLiteral("KO") : QStringLiteral("EN");
}

// Display only: plain muted text, no frame, so it does not look like a
// button one could press.
QColor languageBadgeColor(bool dark)
{
    return AppTheme::current(dark).secondaryText;
}

QFont languageBadgeFont(QFont base)
{
    base.setPixelSize(10);
    base.setWeight(QFont::Bold);
    return base;
}

} // namespace TopBarText

UrgentPill::UrgentPill(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("urgentPill"));
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    // Maximum makes sizeHint() the upper limit of the width: a layout may squeeze the pill but not
    // stretch it past its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void UrgentPill::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    // Dropped before updateGeometry(), which makes the layout ask for sizeHint() again; a kept
    // value would size the pill for the old text.
    _advance.reset();
    setToolTip(plainToolTip(text));
    updateGeometry();
    update();
}

QSize UrgentPill::sizeHint() const
{
    // Rounded up: a text a fraction of a pixel wider than its rounded width
    // would otherwise be cut although the pill has its full width.
    if (!_advance)
        _advance = qCeil(QFontMetricsF(font()).horizontalAdvance(_text));
    // The 22 px are the 11 px on either side that paintEvent() leaves free, and shownText()
    // subtracts the same amount. A text 80.3 px wide is rounded up to 81 and gives a pill of 103.
    return {*_advance + 22, 22};
}

void UrgentPill::changeEvent(QEvent *event)
{
    // The cached advance was measured in the old font, so the next sizeHint() has to measure
    // again.
    if (event->type() == QEvent::FontChange)
        _advance.reset();
    QWidget::changeEvent(event);
}

QString UrgentPill::shownText(int width) const
{
    // The D-day in front ("D-1  title") is the point of the pill: only the
    // title is cut when the bar is short of room.
    const int room = width - 22;
    const QFontMetrics fm = fontMetrics();
    QString shown = fm.elidedText(_text, Qt::ElideRight, room);
    // Splits only when the whole text did not fit and something stands before the blanks. For "D-1
    // Report" the gap is at 3, so the head is the first five characters, blanks included.
    if (const qsizetype gap = _text.indexOf(QStringLiteral("  ")); gap > 0 && shown != _text) {
        const QString head = _text.left(gap + 2);
        const int headWidth = fm.horizontalAdvance(head);
        // The title gets the room left beside the head: with 100 px of room and a head of 35, it
        // is cut to 65. If the head alone fills the room, only the D-day without its blanks is
        // returned.
        if (headWidth < room)
            shown = head + fm.elidedText(_text.mid(gap + 2), Qt::ElideRight, room - headWidth);
        else
            shown = _text.left(gap);
    }
    return shown;
}

void UrgentPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kUrgentRed);
    // Half the height as radius makes the ends full half circles, 11 px at the usual height of 22.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(11, 0, -11, 0), Qt::AlignVCenter | Qt::AlignLeft, shownText(width()));
}

TopBar::TopBar(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _settingsAnim(new QVariantAnimation(this))
    , _minuteTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(54);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 8, 14, 8);
    row->setSpacing(12);

    auto *brand = new QLabel(QStringLiteral("ZARVO"), this);
    _brand = brand;
    brand->setObjectName(QStringLiteral("brand"));
    QFont bf = brand->font();
    bf.setPixelSize(17);
    bf.setWeight(QFont::Black);
    bf.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    brand->setFont(bf);
    setTextColor(brand, AppTheme::accentBlue);
    row->addWidget(brand);

    _date = new QLabel(this);
    _date->setObjectName(QStringLiteral("topDate"));
    _date->setFont(AppTheme::font(12));
    row->addWidget(_date);

    _urgent = new UrgentPill(this);
    _urgent->setMinimumWidth(kPillMinWidth);
    row->addWidget(_urgent, 1);

    row->addStretch(1);
    _dropZone = new BrowserAgentDropZone(_provider, this);
    row->addWidget(_dropZone, 2);

    _language = new QLabel(this);
    _language->setObjectName(QStringLiteral("languageBadge"));
    _language->setAlignment(Qt::AlignCenter);
    _language->setFixedSize(30, 22);
    _language->setFont(TopBarText::languageBadgeFont(_language->font()));
    row->addWidget(_language);

    _settings = new TapBox(this);
    _settings->setObjectName(QStringLiteral("settingsButton"));
    _settings->setFixedSize(36, 36);
    _settings->setOnTap([this] { _provider.home().toggleSettings(); });
    _settings->setPainter([this](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor accent = AppTheme::accentBlue;
        QColor fill = accent;
        // `_open` drives the whole button: the fill grows to 10% opacity and the border widens
        // from 1 to 1.2, while the border colour switches at the halfway point.
        fill.setAlphaF(float(0.10 * _open));
        QColor border = _open > 0.5 ? accent : theme.cardBorder;
        p.setPen(QPen(border, 1 + 0.2 * _open));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        // The icon turns from 0.85 to one full turn while gear and cross fade.
        const QRectF icon = QRectF(box.rect()).adjusted(9, 9, -9, -9);
        p.save();
        // Moving the origin to the icon's centre and back makes it turn in place. The angle runs
        // from 306 degrees when closed to 360 when open, so the cross ends upright.
        p.translate(icon.center());
        p.rotate(360.0 * (0.85 + 0.15 * _open));
        p.translate(-icon.center());
        p.setOpacity(1 - _open);
        GlyphIcon::paint(p, icon, GlyphIcon::Kind::gear, theme.secondaryText);
        p.setOpacity(_open);
        GlyphIcon::paint(p, icon, GlyphIcon::Kind::close, accent);
        p.restore();
    });
    row->addWidget(_settings);

    _settingsAnim->setDuration(kSettingsMs);
    _settingsAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_settingsAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _open = v.toReal();
        _settings->update();
    });
    // Taken directly from the state, so a bar created while the settings are open starts with the
    // cross. The refresh() below then finds the target already reached and starts no animation.
    _open = _provider.home().showSettings() ? 1 : 0;

    // One wake-up a minute, re-armed from the clock each time so that a
    // late timer or a changed system time never leaves the shown minute
    // behind; notifications of state changes keep updating it as before.
    _minuteTimer->setSingleShot(true);
    // A coarse timer may be off by up to 5%, about three seconds in a minute, which would make the
    // 5 ms margin in armMinuteTimer() pointless.
    _minuteTimer->setTimerType(Qt::PreciseTimer);
    connect(_minuteTimer, &QTimer::timeout, this, [this] {
        // Only the time has changed, so fitting is enough; it also rewrites the date text, whose
        // new width may call for another form. The timer is single-shot and must then be armed
        // again.
        fitWidth();
        armMinuteTimer();
    });
    armMinuteTimer();

    connect(&_provider, &ZarvoProvider::changed, this, &TopBar::refresh);
    refresh();
}

int TopBar::msToNextMinute(const QDateTime &now)
{
    // At 12:30:45.250 the minute is 45250 ms old, which leaves 14750. Exactly on the minute the
    // result is 60000 and not 0, so the timer cannot fire again at once.
    const qint64 intoMinute = (now.time().second() * 1000 + now.time().msec()) % 60'000;
    return int(60'000 - intoMinute);
}

void TopBar::armMinuteTimer()
{
    // A few milliseconds past the turn: a timer that fires a hair early
    // would read the old minute.
    _minuteTimer->start(msToNextMinute(Clock::now()) + 5);
}

void TopBar::refresh()
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setTextColor(_date, theme.secondaryText);
    setTextColor(_language, TopBarText::languageBadgeColor(theme.dark));

    const std::optional<QString> urgent = TopBarText::urgentLine(_provider.memo().tasks());
    // The flag and the pill's text must be up to date before fitWidth(), which reads the flag and
    // measures the pill.
    _hasUrgent = urgent.has_value();
    if (urgent)
        _urgent->setText(*urgent);
    fitWidth();

    _language->setText(TopBarText::languageBadge(_provider.locale()));

    const qreal target = _provider.home().showSettings() ? 1.0 : 0.0;
    // The check on the end value lets an animation already heading for this target run on, as
    // notifications may arrive in the middle of it. A reversal starts from the current `_open`, so
    // the button does not jump.
    if (target != _open && _settingsAnim->endValue() != QVariant(target)) {
        _settingsAnim->stop();
        _settingsAnim->setStartValue(_open);
        _settingsAnim->setEndValue(target);
        _settingsAnim->start();
    }
    // The bar paints only its surface and divider, which follow the theme;
    // its children repaint themselves when what they show changes. A
    // repaint on every notification repainted the drop zone with it.
    if (_paintedDark != theme.dark) {
        // An empty optional differs from both true and false, so the first refresh() comes through
        // here as well.
        _paintedDark = theme.dark;
        update();
    }
}

void TopBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitWidth();
}

// Works from the bar's total width, not from what the layout gave the children, so the outcome
// does not depend on which parts are showing now.
void TopBar::fitWidth()
{
    const AppLocale locale = _provider.locale();
    const QDateTime now = Clock::now();
    const QString full = TopBarText::topDate(locale, now);
    const QString dayOnly = TopBarText::shortDate(locale, now);
    const auto *row = static_cast<QHBoxLayout *>(layout());
    const QMargins m = row->contentsMargins();
    const int gap = row->spacing();
    // Brand, drop zone, badge and button always stand; what is left holds
    // the urgent line first (up to a readable width), then as much of the
    // date as fits.
    int rest = width() - m.left() - m.right() - _brand->sizeHint().width() - BrowserAgentDropZone::kMinWidth
               - _language->width() - _settings->width() - 3 * gap;
    // Three gaps are already counted between the four fixed parts; the pill and the date each
    // bring one more. With a gap of 12, the pill needs at least 108 px left over.
    const bool pill = _hasUrgent && rest >= kPillMinWidth + gap;
    if (pill) {
        // With 400 px left, a hint of 320 is held to 200, which leaves 188 for the date. With only
        // 180 left, the pill gets 168. The check above guarantees that `rest - gap` is not below
        // the minimum.
        const int want = std::min(std::clamp(_urgent->sizeHint().width(), kPillMinWidth, kPillReadableWidth), rest - gap);
        _urgent->setMinimumWidth(want);
        rest -= want + gap;
    }
    DateForm form = DateForm::none;
    if (rest >= advanceOf(_fullDate, full) + gap)
        form = DateForm::full;
    else if (rest >= advanceOf(_shortDate, dayOnly) + gap)
        form = DateForm::dayOnly;
    _dateForm = form;
    // When the date is shortened or hidden, the label holds the short form. The full text moves to
    // the tooltip, which is empty while the label shows everything.
    _date->setText(form == DateForm::full ? full : dayOnly);
    _date->setToolTip(form == DateForm::full ? QString() : full);
    _date->setVisible(form != DateForm::none);
    _urgent->setVisible(pill);
}

// Measures in the label's own font, so the result matches what the label draws. The null check
// makes an unused entry measure even if the text passed in is empty, since it would compare equal
// to the entry's initial one.
int TopBar::advanceOf(Measured &kept, const QString &text) const
{
    const QFont font = _date->font();
    if (kept.text != text || kept.font != font || kept.text.isNull()) {
        kept.text = text;
        kept.font = font;
        kept.advance = QFontMetrics(font).horizontalAdvance(text);
    }
    return kept.advance;
}

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    p.fillRect(rect(), theme.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.divider);
}
