/*
 * Fills the parts that every form of the card shares and measures titles at little cost. A
 * subclass must call adopt before anything else here, since the other methods use the parts it
 * stores. Title measuring rests on an upper bound of the text's width: when the bound is below the
 * available width the title takes one line, and only otherwise is the line breaker asked.
 * CardTitle and titleLines both apply this test, so the live label and the measured shape agree.
 */
#include "widgets/board/task_card/card_content.h"

#include "models/task_item.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_card/card_glyph.h"
#include "widgets/board/task_card/card_header.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/tap_box.h"

#include <QLabel>
#include <QPainter>

using namespace CardGeometry;

CardTitle::CardTitle(int maxLines, const CardContent &content, QWidget *parent)
    : ElidedLabel(maxLines, parent)
    , _content(content)
{
}

int CardTitle::heightForWidth(int width) const
{
    const QString current = text();
    // A line break makes the total width say nothing about the number of lines, and before adopt
    // there is no title whose font could be measured. These cases go to the base class, as do
    // empty texts and widths of zero or less.
    if (current.isEmpty() || width <= 0 || current.contains(QLatin1Char('\n')) || !_content._title)
        return ElidedLabel::heightForWidth(width);
    const QFont f = font();
    // The width is not part of the key, so asking at several widths in one layout pass sums the
    // characters once. A negative bound means none has been computed.
    if (_bound < 0 || current != _boundText || f != _boundFont) {
        // The advances read in another font are of no use in this one.
        if (_bound >= 0 && f != _boundFont)
            _content.forgetAdvances();
        // The content measures with the font of the title it adopted, so this label has to be that
        // title for the bound to hold.
        _bound = _content.titleAdvanceBound(current);
        _boundText = current;
        _boundFont = f;
    }
    // With a bound of 180, a width of 200 gives one line at once. At 175 the text may still fit,
    // as the bound is generous, so the base class decides.
    if (_bound < width)
        return fontMetrics().lineSpacing();
    return ElidedLabel::heightForWidth(width);
}

CardContent::CardContent(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    // Zero is a possible advance, so -1 marks an entry as unread. The array has no initializer of
    // its own and must be filled before the first lookup.
    _latinAdvances.fill(-1);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CardContent::adopt(CardHeader *header, ElidedLabel *title, Chip *category, Chip *dDay, QLabel *alarm,
                        TapBox *stars, const Actions &actions)
{
    _header = header;
    _title = title;
    _categoryChip = category;
    _dDayChip = dDay;
    _alarm = alarm;
    _stars = stars;
    // Only the toggle and enrich actions are connected here; the clarify action is left to the
    // caller.
    _header->setOnToggle(actions.toggle);
    _stars->setOnTap(actions.enrich);
}

void CardContent::applyTask(const TaskItem &task)
{
    _title->setText(task.cleanDisplayText());
    _title->setStrikeOut(task.isCompleted);
    _categoryChip->setText(TaskPalette::categoryChipLabel(task.category, _provider.s()));
    const auto dDay = task.dDayText();
    _dDayChip->setVisible(dDay.has_value());
    if (dDay)
        _dDayChip->setText(*dDay);
    // A completed task keeps its alarm time but shows no bell, and the tooltip is emptied with it.
    const bool showAlarm = task.alarmDateTime && !task.isCompleted;
    _alarm->setVisible(showAlarm);
    _alarm->setToolTip(showAlarm ? TaskCard::formatAlarmTime(*task.alarmDateTime) : QString());
    _header->setCompleted(task.isCompleted);
}

void CardContent::applyTexts(const S &s)
{
    _stars->setToolTip(s.tx("TaskCard", "Enrich info (auto)"));
    forgetSizes(false);
}

// The colours depend on the task as well as on the theme, and applyTask sets none itself. A change
// of priority, category, D-day or completion therefore needs this call too.
void CardContent::applyTheme(const TaskItem &task, bool dark)
{
    forgetSizes(true);
    const ThemeData theme = AppTheme::current(dark);
    const QColor accent = TaskCard::accentColor(task.priority, dark);
    _header->setAccent(accent);
    _title->setFont(TextStyle{_titleFontSize, QFont::Medium, 0, 0, {}}.font());
    _title->setStrikeOut(task.isCompleted);
    _title->setColor(task.isCompleted ? kCompletedText : theme.mainText);
    _categoryChip->setColor(TaskPalette::categoryColor(task.category, dark));
    if (task.dDay)
        _dDayChip->setColor(TaskPalette::dDayColor(*task.dDay, dark));
    const QColor faint = theme.smallText;
    _alarm->setPixmap(CardGlyph::pixmap(GlyphIcon::Kind::bell, 15, accent, devicePixelRatioF()));
    // The colour is captured by value because the painter runs long after this method has
    // returned.
    _stars->setPainter([faint](QPainter &p, const TapBox &box) {
        const QColor c = box.isHovered() ? QColor(0x7C, 0x3A, 0xED) : faint;
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(3, 3, -3, -3), GlyphIcon::Kind::stars, c);
    });
}

// Other words leave the advances valid, since these belong to single characters in a font. Line
// spacing and chip height are dropped in either case and read again when next needed.
void CardContent::forgetSizes(bool fonts)
{
    _lineSpacing.reset();
    _chipHeight.reset();
    if (fonts)
        forgetAdvances();
}

void CardContent::forgetAdvances() const
{
    _charAdvances.clear();
    _latinAdvances.fill(-1);
    _hangulAdvances.clear();
}

int CardContent::lineSpacing() const
{
    if (!_lineSpacing)
        _lineSpacing = _title->fontMetrics().lineSpacing();
    return *_lineSpacing;
}

int CardContent::chipHeight() const
{
    if (!_chipHeight)
        _chipHeight = _categoryChip->sizeHint().height();
    return *_chipHeight;
}

int CardContent::titleAdvanceBound(const QString &title) const
{
    // Shaping every title of a long list costs more than the rest of the
    // board's layout. The sum of the characters' own advances, with half a
    // pixel of rounding each and a little to spare, is never short of the
    // shaped width for the scripts that do not join or reorder (Latin, Hangul
    // syllables, CJK ideographs, digits, punctuation); a title with any other
    // character is shaped.
    const auto simple = [](char16_t c) {
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0x24F) || (c >= 0x2000 && c <= 0x206F)
            || (c >= 0x3000 && c <= 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x4E00 && c <= 0x9FFF)
            || (c >= 0xFF00 && c <= 0xFF5E);
    };
    const QFontMetrics fm = _title->fontMetrics();
    int sum = 0;
    for (const QChar ch : title) {
        const char16_t c = ch.unicode();
        // The loop goes by UTF-16 units. Surrogate halves and combining marks lie outside the
        // simple ranges, so a title with an emoji is shaped as a whole.
        if (!simple(c))
            return fm.horizontalAdvance(title);
        // Latin and Hangul syllables from a table (read once each), the
        // rest by a hash: a long list's titles are mostly the former.
        qint16 *slot = nullptr;
        if (c < kLatinAdvances) {
            slot = &_latinAdvances[c];
        } else if (c >= kHangulFirst && c <= kHangulLast) {
            // The table has 11172 entries, one for each syllable, and is allocated only once a
            // title contains Hangul.
            if (_hangulAdvances.empty())
                _hangulAdvances.assign(kHangulLast - kHangulFirst + 1, -1);
            slot = &_hangulAdvances[c - kHangulFirst];
        }
        if (slot) {
            // The lower limit keeps a measured advance from looking like the unread mark, and the
            // upper one keeps it within 16 bits.
            if (*slot < 0)
                *slot = qint16(qBound(0, fm.horizontalAdvance(ch), 0x7FFF));
            sum += *slot;
            continue;
        }
        auto it = _charAdvances.constFind(c);
        if (it == _charAdvances.constEnd())
            it = _charAdvances.insert(c, fm.horizontalAdvance(ch));
        sum += *it;
    }
    // Ten characters whose advances sum to 80 give 80 + 5 + 2 = 87.
    return sum + int(title.size() + 1) / 2 + 2;
}

TaskCardShape CardContent::shapeOf(const TaskItem &task) const
{
    TaskCardShape shape;
    shape.title = task.cleanDisplayText();
    // The bound travels with the title, so heights at several widths can be worked out from one
    // shape without summing again.
    shape.titleAdvance = titleAdvanceBound(shape.title);
    return shape;
}

int CardContent::titleLines(const TaskCardShape &shape, int width, int maxLines) const
{
    // An empty title still counts as one line, as does any title before a real width is known.
    if (shape.title.isEmpty() || width <= 0)
        return 1;
    // Most titles fit on one line; only the others need the line breaker.
    if (shape.titleAdvance < width && !shape.title.contains(QLatin1Char('\n')))
        return 1;
    return qMax(1, int(ElidedLabel::elideLines(shape.title, _title->font(), width, maxLines).size()));
}
