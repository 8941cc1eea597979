#include "widgets/memo/memo_pad_header.h"

#include "providers/home_controller.h"
#include "providers/memo_controller.h"
#include "providers/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/memo/memo_pad_text.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace {
const QColor kBlue(0x25, 0x63, 0xEB);
const QColor kGrey(0x9C, 0xA3, 0xAF);

QFont styleFont(int px, QFont::Weight weight = QFont::Normal)
{
    return TextStyle{px, weight, 0, 0, {}}.font();
}

int textWidth(const QFont &f, const QString &text)
{
    return QFontMetrics(f).horizontalAdvance(text);
}

// The check mark shown while no analysis runs.
class AnalysisDone : public QWidget
{
public:
    explicit AnalysisDone(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Sync refused for good: a red cross in place of the green check.
        if (property("syncFailed").toBool()) {
            GlyphIcon::paint(p, QRectF(rect()), GlyphIcon::Kind::close, QColor(0xEF, 0x44, 0x44));
            return;
        }
        QColor green = AppTheme::isDark ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0xA3, 0x4A);
        green.setAlphaF(0.4f);
        GlyphIcon::paint(p, QRectF(rect()), GlyphIcon::Kind::checkCircle, green);
    }
};
} // namespace

MemoPadHeader::MemoPadHeader(ZarvoProvider &provider, MemoPad &pad, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _pad(pad)
{
    setObjectName(QStringLiteral("memoPadHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 4);
    row->setSpacing(8);
    buildLeft(row);
    buildRight(row);
    refresh();
}

void MemoPadHeader::buildLeft(QHBoxLayout *row)
{
    // The left group takes the free width and scrolls sideways when it
    // does not fit.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("headerLeftScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *left = new QWidget;
    auto *h = new QHBoxLayout(left);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);

    // The calendar panel's reposition button takes this place while the
    // panel sits on the left.
    _calendarSlot = new QWidget(left);
    _calendarSlot->setObjectName(QStringLiteral("calendarButtonSlot"));
    _calendarSlot->setFixedSize(0, 28);
    h->addWidget(_calendarSlot);

    _title = new QLabel(left);
    _title->setObjectName(QStringLiteral("memoPadTitle"));
    _title->setFont(styleFont(15, QFont::Bold));
    h->addWidget(_title);

    // The platform connector buttons take this place.
    _connectors = new QWidget(left);
    _connectors->setObjectName(QStringLiteral("connectorsSlot"));
    _connectors->setProperty("onboardingKey", QStringLiteral("connectors"));
    _connectors->setFixedWidth(0);
    h->addWidget(_connectors);

    _count = new QLabel(left);
    _count->setObjectName(QStringLiteral("taskCount"));
    _count->setFont(styleFont(11, QFont::Medium));
    h->addWidget(_count);

    _refresh = new TapBox(left);
    _refresh->setObjectName(QStringLiteral("cloudRefreshButton"));
    _refresh->setFixedSize(24, 24);
    _refresh->setOnTap([this] {
        if (signedIn() && !_provider.sync().isRefreshingCloud())
            _provider.sync().manualRefreshCloudData();
    });
    _refresh->setPainter([this](QPainter &p, const TapBox &box) {
        if (_provider.sync().isRefreshingCloud())
            return;
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        QColor c = theme.secondaryText;
        if (!signedIn()) {
            c = kGrey;
            c.setAlphaF(0.35f);
        } else if (box.isHovered()) {
            c = TaskPalette::accent(theme.dark);
        }
        GlyphIcon::paint(p, QRectF(3, 3, 18, 18), GlyphIcon::Kind::reanalyze, c);
    });
    auto *refreshLayout = new QHBoxLayout(_refresh);
    refreshLayout->setContentsMargins(4, 4, 4, 4);
    _refreshSpinner = new Spinner(16, kBlue, _refresh);
    _refreshSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshLayout->addWidget(_refreshSpinner);
    h->addWidget(_refresh);
    h->addStretch(1);

    scroll->setWidget(left);
    // setWidget fills the inner widget's background; the header shows through.
    left->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(30);
    row->addWidget(scroll, 1);
}

TapBox *MemoPadHeader::makeSegment(bool chat)
{
    auto *segment = new TapBox(this);
    segment->setObjectName(chat ? QStringLiteral("chatSegment") : QStringLiteral("memoSegment"));
    const QString label = chat ? QStringLiteral("채팅") : QStringLiteral("메모");
    segment->setFixedSize(14 + 4 + textWidth(styleFont(11, QFont::Bold), label) + 16, 24);
    segment->setOnTap([this, chat] {
        // Only the other mode's segment switches.
        if (chat != _centerChat && _pad.hooks().toggleCenterChatMode)
            _pad.hooks().toggleCenterChatMode();
    });
    segment->setPainter([this, chat, label](QPainter &p, const TapBox &box) {
        const bool selected = chat == _centerChat;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(TaskPalette::withAlpha(kBlue, 0.12));
            p.drawRoundedRect(QRectF(box.rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QColor fg = selected ? kBlue : kGrey;
        GlyphIcon::paint(p, QRectF(8, 6, 12, 12), chat ? GlyphIcon::Kind::pageChat : GlyphIcon::Kind::pageNote, fg);
        p.setFont(styleFont(11, selected ? QFont::Bold : QFont::Normal));
        p.setPen(fg);
        p.drawText(QRectF(24, 0, box.width() - 24, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    });
    return segment;
}

void MemoPadHeader::buildRight(QHBoxLayout *row)
{
    auto *modeSwitch = new QWidget(this);
    modeSwitch->setObjectName(QStringLiteral("centerModeSwitch"));
    modeSwitch->setAttribute(Qt::WA_StyledBackground);
    auto *m = new QHBoxLayout(modeSwitch);
    m->setContentsMargins(2, 2, 2, 2);
    m->setSpacing(0);
    _memoSegment = makeSegment(false);
    _chatSegment = makeSegment(true);
    m->addWidget(_memoSegment);
    m->addWidget(_chatSegment);
    row->addWidget(modeSwitch);

    _screenshot = new TapBox(this);
    _screenshot->setObjectName(QStringLiteral("screenshotButton"));
    const QString shotLabel = QStringLiteral("스크린샷");
    _screenshot->setFixedSize(8 + 14 + 4 + textWidth(styleFont(11, QFont::Medium), shotLabel) + 8, 24);
    _screenshot->setToolTip(QStringLiteral("Win+Shift+S로 화면 캡처 → 자동으로 할일 추가\n(또는 클릭으로 클립보드 이미지 즉시 처리)"));
    _screenshot->setOnTap([this] { _pad.grabClipboardImageNow(); });
    _screenshot->setPainter([shotLabel](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor fg = box.isHovered() ? TaskPalette::accent(theme.dark) : theme.secondaryText;
        p.setPen(QPen(theme.cardBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        GlyphIcon::paint(p, QRectF(8, 5, 14, 14), GlyphIcon::Kind::screenshot, fg);
        p.setFont(styleFont(11, QFont::Medium));
        p.setPen(fg);
        p.drawText(QRectF(26, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shotLabel);
    });
    row->addWidget(_screenshot);

    _sort = new TapBox(this);
    _sort->setObjectName(QStringLiteral("sortToggle"));
    _sort->setFixedSize(8 + 14 + 4 + textWidth(styleFont(11, QFont::DemiBold), QStringLiteral("Sorted")) + 8, 24);
    _sort->setOnTap([this] { _pad.toggleSortedView(); });
    _sort->setPainter([this](QPainter &p, const TapBox &box) {
        const bool on = _pad.sortedView();
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor accent = TaskPalette::accent(theme.dark);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
        } else {
            p.setPen(QPen(theme.cardBorder, 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QColor fg = on ? QColor(Qt::white) : (box.isHovered() ? accent : kGrey);
        GlyphIcon::paint(p, QRectF(8, 5, 14, 14), on ? GlyphIcon::Kind::sortBars : GlyphIcon::Kind::sortLines, fg);
        p.setFont(styleFont(11, QFont::DemiBold));
        p.setPen(fg);
        p.drawText(QRectF(26, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   on ? QStringLiteral("Sorted") : QStringLiteral("Sort"));
    });
    row->addWidget(_sort);

    _chip = new TapBox(this);
    _chip->setObjectName(QStringLiteral("keywordChip"));
    _chip->setOnTap([this] { _provider.home().setHighlightKeyword(std::nullopt); });
    _chip->setPainter([this](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor color = MemoPadText::priorityColorForKeyword(_keyword);
        const QColor fg = _chipColored ? color : theme.secondaryText;
        const QColor fill = _chipColored ? TaskPalette::withAlpha(color, 0.10) : theme.divider;
        const QColor border = _chipColored ? TaskPalette::withAlpha(color, 0.30) : theme.cardBorder;
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setFont(styleFont(10, QFont::DemiBold));
        p.setPen(fg);
        p.drawText(QRectF(8, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft, _keyword);
        GlyphIcon::paint(p, QRectF(box.width() - 16, (box.height() - 10) / 2.0, 10, 10), GlyphIcon::Kind::close, fg);
    });
    row->addWidget(_chip);

    _zoom = new QLabel(this);
    _zoom->setObjectName(QStringLiteral("zoomBadge"));
    _zoom->setFont(styleFont(10, QFont::DemiBold));
    _zoom->setContentsMargins(6, 2, 6, 2);
    row->addWidget(_zoom);

    _analysisSpinner = new Spinner(14, kBlue, this);
    _analysisSpinner->setObjectName(QStringLiteral("analysisSpinner"));
    row->addWidget(_analysisSpinner);
    _analysisDone = new AnalysisDone(this);
    _analysisDone->setObjectName(QStringLiteral("analysisDone"));
    row->addWidget(_analysisDone);
}

bool MemoPadHeader::signedIn() const
{
    return _provider.sync().isCloudSyncConfigured();
}

void MemoPadHeader::refresh()
{
    const S s = _provider.s();
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    _centerChat = _pad.hooks().centerChatMode && _pad.hooks().centerChatMode();

    _calendarSlot->setVisible(!_provider.calendarOnRight());
    _title->setText(s.pick("메모", "Notes"));
    setStyleSheetIfChanged(_title, QStringLiteral("color: %1; background: transparent;").arg(theme.mainText.name()));
    _count->setText(s.itemsDetected(_provider.home().totalCount()));
    setStyleSheetIfChanged(_count, QStringLiteral("color: %1; background: transparent;").arg(theme.smallText.name()));

    const bool refreshing = _provider.sync().isRefreshingCloud();
    _refreshSpinner->setVisible(refreshing);
    _refresh->setToolTip(signedIn() ? s.pick("클라우드에서 최신 데이터 가져오기", "Refresh data from cloud")
                                    : s.pick("Google 로그인 후 사용할 수 있습니다", "Sign in with Google to sync"));
    _refresh->setCursor(signedIn() && !refreshing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _refresh->update();

    _memoSegment->update();
    _chatSegment->update();
    _screenshot->setVisible(!_centerChat);
    _sort->setVisible(!_centerChat);
    _sort->update();

    const auto keyword = _provider.home().highlightKeyword();
    _chip->setVisible(keyword.has_value());
    if (keyword) {
        _keyword = *keyword;
        _chipColored = !_pad.highlightedLines().isEmpty();
        _chip->setFixedSize(8 + textWidth(styleFont(10, QFont::DemiBold), _keyword) + 4 + 10 + 8, 20);
        _chip->update();
    } else {
        _keyword.clear();
        _chipColored = false;
    }

    const double zoom = _pad.zoom();
    _zoom->setVisible(zoom != 1.0);
    _zoom->setText(MemoPadText::zoomBadge(zoom));
    setStyleSheetIfChanged(_zoom, QStringLiteral("color: %1; background: %2; border-radius: 6px;")
                                      .arg(theme.secondaryText.name(), theme.divider.name()));

    const bool analysing = _provider.memo().isAnalyzing();
    _analysisSpinner->setVisible(analysing);
    _analysisDone->setVisible(!analysing);
    const bool syncFailed = signedIn() && _provider.sync().authFailed();
    _analysisDone->setProperty("syncFailed", syncFailed);
    _analysisDone->setToolTip(syncFailed ? s.pick("클라우드 동기화 실패 — 다시 로그인해 주세요", "Cloud sync failed — sign in again")
                                         : QString());
    _analysisDone->update();
}
