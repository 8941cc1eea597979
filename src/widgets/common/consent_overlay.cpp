/*
 * Stacks a notice about the running remote job above the approval cards in one translucent widget,
 * pinned to the bottom right of the area the host passes in. A change signal from the provider
 * restyles the cards and refills the notice through refresh(). A flip in the notice's visibility
 * or a change signal from the cards leads to place(), which measures the column again. place()
 * stores the area it is given, so these inner triggers can lay out without the host; while that
 * area is empty the overlay stays hidden.
 */
#include "widgets/common/consent_overlay.h"

#include "providers/remote/remote_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/approval_card_stack.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

ConsentOverlay::ConsentOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("consentOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _notice = new QFrame(this);
    _notice->setObjectName(QStringLiteral("remoteJobNotice"));
    auto *noticeColumn = new QVBoxLayout(_notice);
    noticeColumn->setContentsMargins(14, 10, 14, 10);
    noticeColumn->setSpacing(4);
    _noticeTitle = new QLabel(_notice);
    _noticeTitle->setFont(AppTheme::font(12, QFont::Bold));
    _noticeTitle->setTextFormat(Qt::PlainText);
    noticeColumn->addWidget(_noticeTitle);
    _noticeBody = new QLabel(_notice);
    _noticeBody->setObjectName(QStringLiteral("remoteJobNoticeBody"));
    _noticeBody->setFont(AppTheme::font(12));
    _noticeBody->setWordWrap(true);
    // The body carries text from the job's sender; plain text keeps QLabel from detecting tags in
    // it and rendering them as rich text.
    _noticeBody->setTextFormat(Qt::PlainText);
    _noticeBody->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeColumn->addWidget(_noticeBody);
    column->addWidget(_notice);

    _cards = new ApprovalCardStack(provider.approvals(), {QStringLiteral("voice"), QStringLiteral("remote")}, this);
    _cards->setLook(provider.isDarkMode(), provider.locale());
    connect(_cards, &ApprovalCardStack::cardsChanged, this, [this] { place(_area); });
    column->addWidget(_cards);

    connect(&provider, &ZarvoProvider::changed, this, [this] {
        _cards->setLook(_provider.isDarkMode(), _provider.locale());
        refresh();
    });
    refresh();
}

// Empty while the notice is hidden: refresh() leaves the old texts in the labels when a job ends,
// so the labels alone do not tell whether a job is running.
QString ConsentOverlay::jobNoticeText() const
{
    return _notice->isHidden() ? QString() : _noticeTitle->text() + QLatin1Char('\n') + _noticeBody->text();
}

void ConsentOverlay::refresh()
{
    const std::optional<RemoteJobAsk> &job = _provider.remote().runningRemoteJob();
    if (job) {
        const S s = _provider.s();
        const bool dark = _provider.isDarkMode();
        const ThemeData theme = AppTheme::current(dark);
        QColor tint = AppTheme::accentBlue;
        tint.setAlphaF(dark ? 0.28f : 0.10f);
        // The border colour is written as #AARRGGBB, since a plain name() would drop the tint's
        // alpha.
        _notice->setStyleSheet(QStringLiteral("QFrame#remoteJobNotice { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                              "QFrame#remoteJobNotice QLabel { background: transparent; border: none; color: %3; }")
                                   .arg((dark ? theme.card : theme.surface).name(), tint.name(QColor::HexArgb), theme.mainText.name()));
        const QString none = s.tx("ConsentOverlay", "(none)");
        _noticeTitle->setText(s.tx("ConsentOverlay", "📨 Remote job running — %1").arg(RemoteJobConsent::targetLabel(job->target)));
        // Folder and prompt are the sender's own: placed as they are, never
        // read for place markers.
        _noticeBody->setText(s.tx("ConsentOverlay", "Folder: ") + (job->folder.isEmpty() ? none : job->folder)
                             + QLatin1Char('\n') + s.tx("ConsentOverlay", "Prompt: ") + job->prompt);
    }
    // Equal sides mean a flip: hidden with a job to show, or shown with none left.
    const bool changedVisibility = _notice->isHidden() == bool(job);
    _notice->setVisible(bool(job));
    if (changedVisibility)
        place(_area);
}

void ConsentOverlay::place(const QRect &area)
{
    _area = area;
    // isHidden() reads the notice's own flag. isVisible() would be false while the overlay itself
    // is hidden, so a new job could not bring it back.
    const bool anything = !_notice->isHidden() || _cards->count() > 0;
    if (!anything || area.isEmpty()) {
        hide();
        return;
    }
    const int width = std::min(kMaxWidth, area.width() - 2 * kMargin);
    // Showing or hiding a child merely queues a layout pass; activating now makes the measurement
    // below count the current children.
    layout()->activate();
    const int wanted = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    const int height = std::min(wanted, area.height() - kMargin - kBottomMargin);
    // QRect::right() and bottom() lie one pixel inside the true edge, hence the + 1. In a 1000 x
    // 700 area at the origin, a 420 x 100 overlay lands at x = 1000 - 16 - 420 = 564 and y = 700 -
    // 76 - 100 = 524.
    setGeometry(area.right() + 1 - kMargin - width, area.bottom() + 1 - kBottomMargin - height, width, height);
    show();
    raise();
}
