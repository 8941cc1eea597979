/*
 * Shows one centred panel over a dimmed, blurred picture of another widget, and fills it with the
 * tasks of all projects. The constructor builds the header and an empty scroll area once, then
 * connects refresh() to the provider's change signal. refresh() brings the widget's visibility in
 * line with the home controller's flag and, while shown, lets rebuild() replace the whole scroll
 * content from a fresh project list. Closing goes the same way round: a press or tap only tells
 * the home controller, and hiding is left to refresh(). Showing and resizing take a new picture
 * and place the panel again.
 */
#include "widgets/workspace/workspace_overview_overlay.h"

#include "providers/home/home_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kOverdueRed(0xEF, 0x44, 0x44);
const QColor kGradientFrom(0x25, 0x63, 0xEB);
const QColor kGradientTo(0x8B, 0x5C, 0xF6);
// Opacity of the black layer over the picture; paintEvent() turns it into an alpha of int(255 *
// 0.42) = 107.
constexpr qreal kDim = 0.42;
// A downscale by this factor and back approximates a Gaussian of sigma 6.
constexpr int kBlurScale = 6;

// Works on a copy, so the shared colour constants stay as they are. The alpha is replaced, not
// multiplied with the one the colour already had.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    // Project icons and initials pass through here; with QLabel's automatic format, text that
    // looks like markup would be rendered instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

ElidedLabel *oneLine(const QString &text, int px, const QColor &color, QWidget *parent)
{
    auto *l = new ElidedLabel(1, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setText(text);
    l->setColor(color);
    return l;
}

// The project's chip text: icon, a blank and the display name, trimmed.
QString projectChipText(const MemoPage &page, const S &s)
{
    const QString name = WorkspaceColors::displayName(page, s);
    // Both an unset and an empty icon fall through to the bare name. With an icon, trimming drops
    // the joining blank should the name be empty.
    if (page.emoji && !page.emoji->isEmpty())
        return QString(*page.emoji + QLatin1Char(' ') + name).trimmed();
    return name;
}

// A box whose background and outline are painted in the given tones.
class TintBox : public QWidget
{
public:
    TintBox(QColor fill, QColor border, int radius, QWidget *parent)
        : QWidget(parent)
        , _fill(fill)
        , _border(border)
        , _radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A border with zero alpha means no outline at all; the strips, dots and upcoming rows
        // rely on this.
        p.setPen(_border.alpha() ? QPen(_border, 1) : Qt::NoPen);
        p.setBrush(_fill);
        // The half-pixel inset centres the one-pixel pen on the outermost pixels; on the plain
        // rect half of the line would fall outside the widget and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    }

private:
    QColor _fill, _border;
    int _radius;
};

// The panel takes every press so that none reaches the dimmed layer.
class OverviewPanel : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read at paint time rather than stored, so the panel takes the new colours at its next
        // repaint after a theme switch.
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        p.setPen(QPen(theme.cardBorder, 1));
        p.setBrush(theme.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

// Members are initialised in the order the class declares them, so _panel has to stay declared
// before _scroll, which takes it as its parent.
WorkspaceOverviewOverlay::WorkspaceOverviewOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _panel(new OverviewPanel(this))
    , _scroll(new QScrollArea(_panel))
{
    setObjectName(QStringLiteral("workspaceOverviewOverlay"));
    _panel->setObjectName(QStringLiteral("overviewPanel"));
    auto *column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    // Creates _heading and _count, which rebuild() uses without a null check, so this must come
    // before refresh(). The header must also stay the first layout item, because placePanel()
    // measures it as itemAt(0).
    column->addWidget(_header());
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves the viewport unfilled so that the background painted by the panel shows behind the
    // rows.
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    connect(&_provider, &ZarvoProvider::changed, this, &WorkspaceOverviewOverlay::refresh);
    // An explicit hide keeps the overlay from appearing together with its parent; from here on
    // refresh() decides.
    hide();
    refresh();
}

QString WorkspaceOverviewOverlay::countText(const S &s, int projects, int open)
{
    return s.tx("WorkspaceOverviewOverlay", "Projects %1 · Open %2").arg(projects).arg(open);
}

std::optional<QString> WorkspaceOverviewOverlay::dDayLabel(const TaskItem &task)
{
    if (!task.dDay)
        return std::nullopt;
    // Positive values are days to go, negative ones days past. A value of -2 reaches the last
    // line, where it is negated so that the result is "D+2" and not "D+-2".
    const qint64 d = *task.dDay;
    if (d == 0)
        return QStringLiteral("D-Day");
    if (d > 0)
        return QStringLiteral("D-") + QString::number(d);
    return QStringLiteral("D+") + QString::number(-d);
}

QString WorkspaceOverviewOverlay::deadlineText(const QDateTime &deadline)
{
    // The year and the time are dropped and nothing is padded with zeros, so 7 March of two
    // different years both read "3/7". An invalid date gives "0/0".
    const QDate date = deadline.date();
    return QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day());
}

QString WorkspaceOverviewOverlay::headerCountText() const
{
    // Returns what the last rebuild() wrote, which can be out of date while the overlay is hidden
    // and is empty before the first one.
    return _count ? _count->text() : QString();
}

void WorkspaceOverviewOverlay::refresh()
{
    const bool show = _provider.home().showWorkspaceOverview();
    // Acting only on a difference keeps repeated notifications from raising the overlay again.
    // When it becomes visible, showEvent() takes the picture of the backdrop.
    if (show != isVisible()) {
        setVisible(show);
        if (show)
            raise();
    }
    // While hidden, notifications cost no rebuild. The content left from the last showing is
    // replaced here as soon as the overlay is shown again.
    if (show)
        rebuild();
}

// Runs once, from the constructor. The two labels start empty and are kept as members so that
// rebuild() can fill them without making a new header.
QWidget *WorkspaceOverviewOverlay::_header()
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *header = new QWidget(_panel);
    header->setObjectName(QStringLiteral("overviewHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(22, 18, 16, 12);
    row->setSpacing(12);

    auto *badge = new TapBox(header);
    // The badge is decoration: TapBox serves here for its painter hook, not for taps.
    badge->setInteractive(false);
    badge->setFixedSize(36, 36);
    badge->setPainter([](QPainter &p, const TapBox &box) {
        QLinearGradient g(0, 0, box.width(), box.height());
        g.setColorAt(0, kGradientFrom);
        g.setColorAt(1, kGradientTo);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(box.rect()), 10, 10);
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(9, 9, -9, -9), GlyphIcon::Kind::bolt, Qt::white);
    });
    row->addWidget(badge);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Its text follows the language on every rebuild.
    _heading = label(QString(), 17, QFont::Bold, theme.mainText, header);
    titles->addWidget(_heading);
    _count = label(QString(), 12, QFont::Normal, theme.secondaryText, header);
    _count->setObjectName(QStringLiteral("overviewCount"));
    titles->addWidget(_count);
    row->addLayout(titles, 1);

    auto *close = new TapBox(header);
    close->setObjectName(QStringLiteral("overviewClose"));
    close->setPreferredSize({32, 32});
    close->setFixedSize(32, 32);
    // Captures nothing and asks for theme and hover state on each paint, so the button needs no
    // update from rebuild().
    close->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData t = AppTheme::current(AppTheme::isDark);
        if (box.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(t.secondaryText, 0.15));
            p.drawEllipse(QRectF(box.rect()));
        }
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(8, 8, -8, -8), GlyphIcon::Kind::close, t.secondaryText);
    });
    close->setOnTap([this] { _provider.home().closeWorkspaceOverview(); });
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *WorkspaceOverviewOverlay::_sectionTitle(const QString &title, const QString &note)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    // Made without a parent, like the rows, cards and the empty note: the layout in rebuild()
    // gives it one when it is added, and it is then deleted with the content.
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("sectionTitle"));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 10, 0, 4);
    row->setSpacing(8);
    row->addWidget(label(title, 14, QFont::Bold, theme.mainText, w));
    if (!note.isEmpty())
        row->addWidget(label(note, 11, QFont::Normal, theme.secondaryText, w));
    row->addStretch(1);
    return w;
}

QWidget *WorkspaceOverviewOverlay::_emptyNote(const QString &text)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *l = label(text, 12, QFont::Normal, theme.secondaryText, nullptr);
    l->setObjectName(QStringLiteral("emptyNote"));
    l->setWordWrap(true);
    l->setContentsMargins(2, 6, 2, 6);
    return l;
}

// Needs a task whose deadline is set, as it is dereferenced below without a check. rebuild()
// passes tasks taken from datedOpenTasks().
QWidget *WorkspaceOverviewOverlay::_upcomingRow(const TaskItem &task, const ProjectOverview &project,
                                                const QColor &accent)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *row = new TintBox(withAlpha(accent, 0.06), withAlpha(accent, 0.0), 8, nullptr);
    row->setObjectName(QStringLiteral("upcomingRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 10, 6);
    layout->setSpacing(10);
    auto *strip = new TintBox(accent, QColor(0, 0, 0, 0), 2, row);
    // Only the width is fixed, so the layout stretches the strip to the height of the row.
    strip->setFixedWidth(3);
    layout->addWidget(strip);
    auto *chip = new Chip(row);
    chip->setText(projectChipText(project.page, _provider.s()));
    chip->setColor(accent);
    layout->addWidget(chip);
    layout->addWidget(oneLine(task.cleanDisplayText(), 13, theme.mainText, row), 1);
    layout->addWidget(label(deadlineText(*task.deadline), 12, QFont::DemiBold, theme.secondaryText, row));
    if (const auto dday = dDayLabel(task)) {
        auto *d = new Chip(row);
        d->setText(*dday);
        // dDayLabel() gives a value only when dDay is set, so the dereference holds inside this
        // branch. A value of -1 is painted red; 0 and above keep the project's accent.
        d->setColor(*task.dDay < 0 ? kOverdueRed : accent);
        layout->addWidget(d);
    }
    return row;
}

// Unlike the upcoming row this one also takes tasks without a date: it never reads the deadline,
// and leaves the D-day label out when there is none.
QWidget *WorkspaceOverviewOverlay::_miniTaskRow(const TaskItem &task, const QColor &accent)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("miniTaskRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);
    // A radius of 3 on a box of 6 by 6 makes a round dot.
    auto *dot = new TintBox(accent, QColor(0, 0, 0, 0), 3, row);
    dot->setFixedSize(6, 6);
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    layout->addWidget(oneLine(task.cleanDisplayText(), 12, theme.mainText, row), 1);
    if (const auto dday = dDayLabel(task))
        layout->addWidget(label(*dday, 11, QFont::DemiBold, accent, row));
    return row;
}

// Builds one card: a header that can be tapped to jump into the project, and below it a few tasks
// or a note that there are none. The result has no parent until rebuild() adds it to its column.
QWidget *WorkspaceOverviewOverlay::_projectCard(const ProjectOverview &project)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const QColor accent = WorkspaceColors::accentFor(project.page, project.index);
    const QList<TaskItem> open = project.openTasks();
    const QList<TaskItem> dated = project.datedOpenTasks();

    auto *card = new TintBox(withAlpha(accent, 0.07), withAlpha(accent, 0.35), 12, nullptr);
    card->setObjectName(QStringLiteral("projectCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(4);

    auto *head = new TapBox(card);
    head->setObjectName(QStringLiteral("projectCardHeader"));
    head->setMinimumHeight(32);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    const bool hasIcon = project.page.emoji && !project.page.emoji->isEmpty();
    auto *badge = label(hasIcon ? *project.page.emoji
                                : WorkspaceColors::initialOf(WorkspaceColors::displayName(project.page, _provider.s())),
                        hasIcon ? 15 : 13, QFont::Bold, accent, head);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(26, 26);
    // The ARGB form is needed: the default name() leaves the alpha out, and the badge would be
    // filled with the solid accent, hiding the text drawn in the same colour.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(withAlpha(accent, 0.16).name(QColor::HexArgb)));
    headRow->addWidget(badge);
    auto *name = oneLine(WorkspaceColors::displayName(project.page, _provider.s()), 14, theme.mainText, head);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setObjectName(QStringLiteral("projectName"));
    // Centred like the badge and the counts: the label paints its line at
    // its top, so it must not take the header's whole height.
    headRow->addWidget(name, 1, Qt::AlignVCenter);
    auto *counts = label(_provider.s()
                             .tx("WorkspaceOverviewOverlay", "Tasks %1 · Dated %2")
                             .arg(open.size())
                             .arg(dated.size()),
                         11, QFont::Normal, theme.secondaryText, head);
    counts->setObjectName(QStringLiteral("projectCounts"));
    headRow->addWidget(counts);
    auto *chevron = new TapBox(head);
    chevron->setInteractive(false);
    chevron->setFixedSize(14, 14);
    // The accent is captured by value because the painter runs long after this method has
    // returned.
    chevron->setPainter([accent](QPainter &p, const TapBox &box) {
        GlyphIcon::paint(p, QRectF(box.rect()), GlyphIcon::Kind::chevronRight, accent);
    });
    headRow->addWidget(chevron);
    // A copy, since project refers into the list local to rebuild(), which is gone by the time of
    // a tap.
    const QString id = project.page.id;
    head->setOnTap([this, id] {
        // Selecting notifies and this overlay rebuilds; the old content
        // stays alive until the event loop (deleteLater), so these captures do too.
        ZarvoProvider &provider = _provider;
        const QString target = id;
        provider.workspaces().setActiveWorkspace(target);
        provider.home().closeWorkspaceOverview();
    });
    column->addWidget(head);

    if (open.isEmpty()) {
        column->addWidget(label(_provider.s().tx("WorkspaceOverviewOverlay", "No tasks"), 12, QFont::Normal, theme.secondaryText, card));
    } else {
        // Dated tasks win: with five open tasks of which two are dated, the card shows those two.
        // With none dated it shows the first three open ones, kMaxMiniRows being 3.
        const QList<TaskItem> &source = dated.isEmpty() ? open : dated;
        for (int i = 0; i < std::min<qsizetype>(kMaxMiniRows, source.size()); ++i)
            column->addWidget(_miniTaskRow(source[i], accent));
    }
    return card;
}

void WorkspaceOverviewOverlay::rebuild()
{
    // Has to live until the end of the method: the entries gathered below keep an index into this
    // list, not a copy of the project.
    const QList<ProjectOverview> projects = _provider.workspaces().buildProjectsOverview();
    struct UpTask
    {
        TaskItem task;
        int project;
        QColor accent;
    };
    QList<UpTask> upcoming;
    int openTotal = 0;
    for (int i = 0; i < projects.size(); ++i) {
        // Counts undated tasks too, so the number in the header can be higher than the number of
        // upcoming rows.
        openTotal += int(projects[i].openTasks().size());
        const QColor accent = WorkspaceColors::accentFor(projects[i].page, projects[i].index);
        for (const TaskItem &t : projects[i].datedOpenTasks())
            upcoming.append({t, i, accent});
    }
    // The sort reads each deadline unchecked, so datedOpenTasks() must return only tasks that have
    // one. Being stable, it leaves tasks with equal deadlines in project order, and within a
    // project in the order they were given.
    std::stable_sort(upcoming.begin(), upcoming.end(),
                     [](const UpTask &a, const UpTask &b) { return *a.task.deadline < *b.task.deadline; });

    const S s = _provider.s();
    _heading->setText(s.tx("WorkspaceOverviewOverlay", "All projects overview"));
    _count->setText(countText(s, int(projects.size()), openTotal));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("overviewContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 0, 22, 8);
    column->setSpacing(6);
    column->addWidget(_sectionTitle(QStringLiteral("📌 ") + s.tx("WorkspaceOverviewOverlay", "Upcoming"),
                                    s.tx("WorkspaceOverviewOverlay", "All projects · by deadline")));
    if (upcoming.isEmpty()) {
        column->addWidget(_emptyNote(s.tx("WorkspaceOverviewOverlay",
                                          "No tasks with a deadline yet. Write them in a memo with a date and they "
                                          "gather here.")));
    } else {
        // The cut comes after sorting, so of 15 dated tasks the 12 with the earliest deadlines are
        // listed.
        for (int i = 0; i < std::min<qsizetype>(kMaxUpcoming, upcoming.size()); ++i)
            column->addWidget(_upcomingRow(upcoming[i].task, projects[upcoming[i].project], upcoming[i].accent));
    }
    column->addSpacing(8);
    column->addWidget(_sectionTitle(QStringLiteral("🗂 ") + s.tx("WorkspaceOverviewOverlay", "By project"), QString()));
    for (const ProjectOverview &project : projects)
        column->addWidget(_projectCard(project));
    // Takes up spare height, so that short content stays at the top instead of being spread out.
    column->addStretch(1);

    // Must be read before the old content is taken out, so that a notification does not lose the
    // reader's place. setValue() below clamps it if the new content is shorter.
    const int scrollY = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // The old content may hold the control whose tap caused this rebuild.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    // The scroll area owns the content; this plain pointer must move on in the same step, because
    // the old widget is already due for deletion.
    _content = content;
    _scroll->verticalScrollBar()->setValue(scrollY);
    placePanel();
}

void WorkspaceOverviewOverlay::placePanel()
{
    // An overlay 800 wide gets a panel of 736, and one wider than 980 a fixed 900.
    const int w = width() > 980 ? 900 : int(width() * 0.92);
    const int maxH = int(height() * 0.86);
    int natural = _panel->layout()->sizeHint().height();
    // A scroll area limits its own size hint, so the full height is worked out from header and
    // content, plus 16 for margins. With a header of 70 and content of 300 that is 386; content of
    // 1200 gives 1286, which an overlay 1000 high cuts to 860, and the rest scrolls.
    if (_content)
        natural = std::max(natural, _panel->layout()->itemAt(0)->sizeHint().height() + _content->sizeHint().height() + 16);
    const int h = std::min(maxH, natural);
    _panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void WorkspaceOverviewOverlay::captureBackdrop()
{
    // Cleared first, so that without a backdrop no old picture remains and paintEvent() draws the
    // dimming alone.
    _blurred = {};
    if (!_backdrop || _backdrop->size().isEmpty())
        return;
    const QImage shot = _backdrop->grab().toImage();
    // A picture of 1200 by 780 shrinks to 200 by 130. The lower bound of 1 matters for sides under
    // 6 pixels, where the division gives 0 and the scaled image would be null.
    const QSize small(std::max(1, shot.width() / kBlurScale), std::max(1, shot.height() / kBlurScale));
    _blurred = shot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void WorkspaceOverviewOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!_blurred.isNull()) {
        // Neither widget need be an ancestor of the other, so the backdrop's corner is translated
        // by way of the window they share. If the backdrop has been destroyed since the capture,
        // the picture is drawn at the overlay's own corner.
        const QPoint at = _backdrop ? mapFrom(window(), _backdrop->mapTo(window(), QPoint(0, 0))) : QPoint();
        p.drawImage(at, _blurred);
    }
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * kDim)));
}

void WorkspaceOverviewOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Both the geometry and the position are in the overlay's coordinates. Any mouse button
    // closes.
    if (!_panel->geometry().contains(event->position().toPoint()))
        _provider.home().closeWorkspaceOverview();
}

void WorkspaceOverviewOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
    // A hidden overlay needs no picture yet, as showEvent() takes one anyway.
    if (isVisible())
        captureBackdrop();
}

void WorkspaceOverviewOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The picture is a still: changes behind the overlay do not appear in it until the next resize
    // or showing.
    captureBackdrop();
    placePanel();
}
