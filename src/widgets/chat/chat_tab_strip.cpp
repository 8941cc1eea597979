/*
 * Shows the account's chats as a scrollable row of hand-painted tap boxes, with a plus beside it.
 * refresh() gathers what the row shows into one signature string and returns at once when it has
 * not changed; otherwise it discards the old boxes, builds new ones and scrolls the selected one
 * into view. Taps go to the chat controller by tab index and draw nothing themselves, so their
 * result shows at the next refresh(). Switching and adding also emit tabChosen; closing a tab does
 * not.
 */
#include "widgets/chat/chat_tab_strip.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/chat/chat_texts.h"
#include "theme/app_theme.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
const QColor kPurple(0x8B, 0x5C, 0xF6);
const QColor kGrey(0x9C, 0xA3, 0xAF);
constexpr int kPad = 10;
constexpr int kCloseWidth = 16;
constexpr int kSpinnerLead = 14; // spinner and the gap after it

// The strip's own scroll bar: a 3 px line under the tabs, whatever the
// style's scroll bars measure.
class ThinScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;
    // The scroll area takes the bar's thickness from this hint, so the tabs lose only 3 px of
    // height when it appears.
    QSize sizeHint() const override { return {QScrollBar::sizeHint().width(), 3}; }
};

// The row the tabs sit on. It keeps the application's window colour,
// whatever colour the panels around it are given.
class TabRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The palette is read at each paint, so a changed application palette shows at the next
        // repaint.
        QPainter(this).fillRect(rect(), QApplication::palette().color(QPalette::Window));
    }
};
} // namespace

ChatTabStrip::ChatTabStrip(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("chatTabStrip"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBar(new ThinScrollBar(Qt::Horizontal));
    _row = new TabRow(_scroll);
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 3, 0, 3);
    _rowLayout->setSpacing(2);
    // The closing stretch takes the spare width and keeps the tabs packed to the left; refresh()
    // inserts them ahead of it.
    _rowLayout->addStretch(1);
    _scroll->setWidget(_row);
    // This has to follow setWidget(), which turns auto-fill on for the widget it is given.
    _row->setAutoFillBackground(false); // it paints its own
    _scroll->viewport()->setAutoFillBackground(false);
    row->addWidget(_scroll, 1);
    _add = new TapBox(this);
    _add->setObjectName(QStringLiteral("chatTabAdd"));
    _add->setPreferredSize(QSize(24, 24));
    _add->setFixedSize(24, 24);
    _add->setPainter([this](QPainter &p, const TapBox &box) {
        const QColor c = _dark ? QColor(0xB8, 0xB8, 0xB8) : QColor(0x4B, 0x55, 0x63);
        GlyphIcon::paint(p, QRectF(5, 5, 14, 14), GlyphIcon::Kind::plus, box.isHovered() ? c : kGrey);
    });
    // The controller adds its tab before the signal goes out, so listeners find the list already
    // grown.
    _add->setOnTap([this] {
        _provider.chat().addChatTab();
        Q_EMIT tabChosen();
    });
    row->addWidget(_add);
}

void ChatTabStrip::refresh(bool dark)
{
    ChatController &chat = _provider.chat();
    const QList<ChatTabPtr> &tabs = chat.chatTabs();
    const int selected = chat.currentChatTabIndex();
    // The tab of the first browser run is drawn purple.
    const QString browserTabId = _provider.browser().browserAgentChatTabId().value_or(QString());
    // With tab 1 selected, the light theme, no browser run, a locale numbered 2 and tabs a and b,
    // this ends up as "1|0||2|a:Hi|b:Yo". Anything new that a tab draws from must be added here,
    // or its changes will not reach the screen.
    QString signature = QString::number(selected) + QLatin1Char('|') + QString::number(int(dark)) + QLatin1Char('|')
        + browserTabId;
    const S s = _provider.s();
    // The language is part of what is drawn: the app's own names follow it.
    signature += QLatin1Char('|') + QString::number(int(s.locale));
    for (const ChatTabPtr &t : tabs)
        signature += QLatin1Char('|') + t->id + QLatin1Char(':') + t->title;
    if (signature == _signature)
        return;
    _signature = signature;
    _dark = dark;
    // deleteLater() keeps a box alive until control returns to the event loop, so a refresh set
    // off from within a tab's own tap does not destroy the box still handling it.
    for (TapBox *t : _tabs)
        t->deleteLater();
    _tabs.clear();
    // The mark is a child of the old selected tab and goes away with it.
    _close = nullptr;
    const QFont regular = AppTheme::font(12, QFont::Normal);
    const QFont semi = AppTheme::font(12, QFont::DemiBold);
    for (int i = 0; i < tabs.size(); ++i) {
        const bool isSelected = i == selected;
        const bool isBrowser = !browserTabId.isEmpty() && tabs.at(i)->id == browserTabId;
        const QString title = ChatTexts::shownTitle(tabs.at(i)->title, s);
        const QFont &font = isSelected ? semi : regular;
        // Measured in the font the title is drawn with, as the selected tab's bolder face runs
        // wider. Longer titles are cut to the cap and elided when painted.
        const qreal titleW = std::min<qreal>(kTitleMaxWidth, QFontMetricsF(font).horizontalAdvance(title) + 1);
        const bool closable = isSelected && tabs.size() > 1;
        auto *tab = new TapBox(_row);
        tab->setObjectName(QStringLiteral("chatTab%1").arg(i));
        tab->setProperty("title", title);
        // The tab of the first browser run leads with a small purple spinner.
        const qreal lead = isBrowser ? kSpinnerLead : 0;
        // A title measuring 50.4 gets 51.4 px; with a close mark that is 10 + 51.4 + 4 + 16 + 10 =
        // 91.4, rounded up to 92. The spinner's 14 px would make it 106.
        const int w = int(std::ceil(kPad + lead + titleW + (closable ? 4 + kCloseWidth : 0) + kPad));
        tab->setPreferredSize(QSize(w, 24));
        tab->setFixedSize(w, 24);
        // The locals, the font included, are copied into the painter, since it runs long after
        // this loop has ended. Only the hover state and _dark are read live.
        tab->setPainter([=, this](QPainter &p, const TapBox &box) {
            p.setRenderHint(QPainter::Antialiasing);
            const QColor fill = _dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xEE, 0xEF, 0xF2);
            if (isSelected) {
                p.setPen(isBrowser ? QPen(kPurple, 1) : Qt::NoPen);
                p.setBrush(isBrowser ? ChatIndicators::withAlpha(kPurple, 0.12) : fill);
                // The half-pixel inset centres the 1 px outline on whole pixels and keeps it
                // inside the box.
                p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            } else if (isBrowser) {
                p.setPen(QPen(kPurple, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            } else if (box.isHovered()) {
                p.setPen(Qt::NoPen);
                p.setBrush(ChatIndicators::withAlpha(fill, 0.6));
                p.drawRoundedRect(QRectF(box.rect()), 7, 7);
            }
            // Purple wins over selection: a selected browser tab keeps its purple text and differs
            // by its tinted fill and bolder title.
            const QColor text = isBrowser ? kPurple
                                          : (isSelected ? (_dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27))
                                                        : kGrey);
            p.setPen(text);
            p.setFont(font);
            const QFontMetricsF fm(font);
            p.drawText(QRectF(kPad + lead, 0, titleW, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(title, Qt::ElideRight, titleW));
        });
        if (isBrowser) {
            // Sits in the lead already counted into the width; the title starts after it, at 10 +
            // 14 = 24.
            auto *spinner = new Spinner(9, kPurple, tab);
            spinner->move(kPad, 7);
        }
        // The captured index holds only while the list keeps its order. The signature lists the
        // ids in that order, so an added, removed or moved tab makes the next refresh() build new
        // handlers.
        tab->setOnTap([this, i] {
            _provider.chat().switchChatTab(i);
            Q_EMIT tabChosen();
        });
        if (closable) {
            auto *close = new TapBox(tab);
            close->setObjectName(QStringLiteral("chatTabClose"));
            close->setFixedSize(kCloseWidth, 16);
            // In a 92 px tab the mark spans 68 to 84, clear of a title that ends at 61.4.
            close->move(w - kPad - kCloseWidth + 2, 4);
            close->setPainter([this](QPainter &p, const TapBox &box) {
                GlyphIcon::paint(p, QRectF(2, 2, 12, 12), GlyphIcon::Kind::close,
                                 box.isHovered() ? (_dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27))
                                                 : kGrey);
            });
            close->setOnTap([this, i] { _provider.chat().removeChatTab(i); });
            _close = close;
        }
        // Discarded boxes may still be in the layout here; inserting at i puts the new tabs in
        // order ahead of them and of the stretch.
        _rowLayout->insertWidget(i, tab);
        _tabs.append(tab);
    }
    _selected = selected;
    revealSelected();
    // The plus is kept across rebuilds, so it needs this repaint to pick up a new _dark.
    update();
}

void ChatTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrower window must not leave the selected tab out of sight either.
    revealSelected();
}

void ChatTabStrip::revealSelected()
{
    // A new or switched-to tab past the strip's right edge would be selected out of sight: once the row
    // has its new width, scroll it into view.
    QPointer<TapBox> current = _tabs.value(_selected);
    // Also covers a resize before the first refresh(), when _selected is -1 and value() yields
    // null.
    if (!current)
        return;
    // A refresh() may delete the tab before this runs, hence the guarded pointer; passing the
    // strip as context drops the call if the strip itself is gone.
    QTimer::singleShot(0, this, [this, current] {
        if (!current)
            return;
        // The scroll area would only take the row's new width on a later layout pass.
        _row->resize(std::max(_row->sizeHint().width(), _scroll->viewport()->width()),
                     _scroll->viewport()->height());
        // The scroll range follows the row's size, so the resize comes first: tabs needing 500 px
        // in a 300 px viewport give 200 px to scroll, while tabs needing 150 leave a 300 px row
        // and none.
        _scroll->ensureWidgetVisible(current, 0, 0);
    });
}
