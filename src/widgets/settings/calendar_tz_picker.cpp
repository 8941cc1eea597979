/*
 * Offers a fixed table of calendar time zones as a list of radio buttons and turns a stored zone
 * id into its label. The label lookup and the dialog walk the same table, so a row added there
 * reaches both. In the dialog each button carries its zone id as object name, which row() searches
 * by, and a click hands that id to choose(), which stores it and accepts. The Close button rejects
 * instead, leaving chosen() empty.
 */
#include "widgets/settings/calendar_tz_picker.h"

#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/settings/settings_dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

const QList<CalendarTzRow> &calendarTimeZones()
{
    // Built on the first call and kept, so callers may hold the reference. QT_TRANSLATE_NOOP only
    // marks a label for the translation tools; the text stays English until tx() looks it up. The
    // offsets are plain text that nothing here computes with; a pair such as "UTC-5/-4" gives
    // standard and daylight time.
    static const QList<CalendarTzRow> rows{
        {"auto", QT_TRANSLATE_NOOP("CalendarTzPicker", "Auto — system time zone")},
        {"Asia/Seoul", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇰🇷 South Korea (UTC+9)")},
        {"Asia/Tokyo", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇯🇵 Japan (UTC+9)")},
        {"Asia/Shanghai", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇨🇳 China (UTC+8)")},
        {"Asia/Singapore", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇸🇬 Singapore (UTC+8)")},
        {"Asia/Kolkata", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇮🇳 India (UTC+5:30)")},
        {"Asia/Dubai", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇦🇪 UAE (UTC+4)")},
        {"Europe/London", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇬🇧 UK (UTC+0/+1)")},
        {"Europe/Paris", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇫🇷 France/Germany (UTC+1/+2)")},
        {"America/New_York", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇺🇸 US East (UTC-5/-4)")},
        {"America/Chicago", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇺🇸 US Central (UTC-6/-5)")},
        {"America/Los_Angeles", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇺🇸 US West (UTC-8/-7)")},
        {"Australia/Sydney", QT_TRANSLATE_NOOP("CalendarTzPicker", "🇦🇺 Sydney (UTC+10/+11)")},
        {"UTC", QT_TRANSLATE_NOOP("CalendarTzPicker", "UTC (UTC+0)")},
    };
    return rows;
}

// The comparison is exact, case included: "Asia/Seoul" finds its label, while "asia/seoul" or
// "Europe/Berlin" comes back unchanged.
QString calendarTzLabel(const QString &zoneId, bool korean)
{
    for (const CalendarTzRow &row : calendarTimeZones())
        if (zoneId == QLatin1String(row.id))
            return S::of(korean).tx("CalendarTzPicker", row.label);
    return zoneId;
}

CalendarTzPickerDialog::CalendarTzPickerDialog(const QString &current, bool korean, bool dark, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("calendarTzPicker"));
    // The dialog destroys itself after closing, so chosen() has to be read while its accepted or
    // finished signal is handled, not later.
    setAttribute(Qt::WA_DeleteOnClose);
    const S s = S::of(korean);
    const QString title = s.tx("CalendarTzPicker", "Calendar time zone");
    setWindowTitle(title);
    card()->setStyleSheet(SettingsStyle::cardCss(dark) + SettingsStyle::dialogCss(dark));
    const ThemeData t = AppTheme::current(dark);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *globe = new GlyphLabel(GlyphIcon::Kind::globe, 20, card());
    globe->setColor(AppTheme::accentBlue);
    auto *titleLabel = new QLabel(title, card());
    titleLabel->setFont(AppTheme::font(16, QFont::Bold));
    titleRow->addWidget(globe);
    titleRow->addWidget(titleLabel, 1);
    column->addLayout(titleRow);

    auto *help = new QLabel(s.tx("CalendarTzPicker", "Time zone used to save and display events. If your PC's time zone "
                                                     "doesn't match your country and events shift to the previous day, "
                                                     "pick your country here."),
                            card());
    help->setProperty("role", QStringLiteral("help"));
    help->setWordWrap(true);
    help->setFont(AppTheme::font(12));
    column->addWidget(help);

    auto *scroll = new QScrollArea(card());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("tzList"));
    // The id selector limits the background to the container, so the radio buttons inside do not
    // take this rule over.
    list->setStyleSheet(QStringLiteral("#tzList { background: %1; }").arg(t.surface.name()));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const CalendarTzRow &zone : calendarTimeZones()) {
        auto *radio = new QRadioButton(s.tx("CalendarTzPicker", zone.label), list);
        const QString id = QString::fromLatin1(zone.id);
        // row() finds a button by this name, so it must stay the bare zone id.
        radio->setObjectName(id);
        radio->setFont(AppTheme::font(13));
        radio->setCursor(Qt::PointingHandCursor);
        // Not exclusive as a group: a stored id outside the table selects none.
        radio->setAutoExclusive(false);
        radio->setChecked(id == current);
        // clicked is used and not toggled: the setChecked() above does not emit it, so building
        // the list chooses nothing, and a click on the row already selected still chooses it and
        // closes the dialog.
        connect(radio, &QRadioButton::clicked, this, [this, id] { choose(id); });
        rows->addWidget(radio);
        _rows.append(radio);
    }
    scroll->setWidget(list);
    // The stretch gives spare height to the list, and its scrolling keeps the Close button in view
    // below it.
    column->addWidget(scroll, 1);

    auto *close = new QPushButton(s.tx("CalendarTzPicker", "Close"), card());
    close->setObjectName(QStringLiteral("tzClose"));
    SettingsStyle::setKind(close, "text");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// The 44 is the constructor's left and right margins, 22 + 22, which makes the card 384 wide.
// Changing those margins means changing this sum.
QRect CalendarTzPickerDialog::cardRect() const
{
    // 340 of content between the margins.
    return SettingsStyle::centredCard(size(), card(), 340 + 44);
}

// Focus goes to the checked row, or to the first one when none is checked. With "Europe/Paris"
// current it lands on index 8; with an id outside the table it lands on "auto", which is focused
// but not checked.
void CalendarTzPickerDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    QRadioButton *start = _rows.value(0);
    for (QRadioButton *r : std::as_const(_rows))
        if (r->isChecked())
            start = r;
    // value(0) gives a null pointer for an empty list, hence the test.
    if (start)
        start->setFocus();
}

// Gives nullptr for an id without a row, so callers have to check the result.
QRadioButton *CalendarTzPickerDialog::row(const QString &zoneId) const
{
    for (QRadioButton *r : _rows)
        if (r->objectName() == zoneId)
            return r;
    return nullptr;
}

// The id is stored before accept(), because accept() emits the signals whose handlers read
// chosen(). It is not compared with the table, so a direct caller can pass an id that has no row.
void CalendarTzPickerDialog::choose(const QString &zoneId)
{
    _chosen = zoneId;
    accept();
}
