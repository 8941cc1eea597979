/*
 * Offers to take back a pending removal of a memo page or a chat tab. The notice keeps no record
 * of the removal: shown() reads the two controllers each time, and both refresh() and undo() act
 * on its answer. refresh() must be called whenever a removal starts, ends or is undone, since
 * nothing here listens for that. It fills in the texts and colours first and then lets place()
 * work out the position from the resulting size.
 */
#include "widgets/common/removal_undo_notice.h"

#include "l10n/korean_particles.h"
#include "services/chat/chat_texts.h"
#include "theme/workspace_colors.h"

#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/text_cut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kMaxWidth = 440;
constexpr int kMargin = 16;
constexpr int kTitleChars = 40;

// A page is named by its title, or by its first line when it has none.
// As the page's tab named it.
QString pageName(const MemoPage &page, const S &s)
{
    if (!page.title.trimmed().isEmpty())
        return WorkspaceColors::tabTitle(page.title.trimmed(), s);
    // The first line that is not blank stands in for the title; a page with blank text alone
    // yields an empty name.
    for (const QString &line : page.text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QString();
}

} // namespace

RemovalUndoNotice::RemovalUndoNotice(ZarvoProvider &provider, QWidget *parent)
    : QFrame(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("removalUndoNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(10);
    _label = new QLabel(this);
    // Ignored keeps a long name from widening the notice: the label takes whatever width the
    // button leaves.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_label, 1);
    _undo = new QPushButton(this);
    _undo->setObjectName(QStringLiteral("undoRemovalButton"));
    _undo->setCursor(Qt::PointingHandCursor);
    _undo->setFlat(true);
    row->addWidget(_undo);
    connect(_undo, &QPushButton::clicked, this, [this] { undo(); });
    hide();
}

QString RemovalUndoNotice::text() const
{
    return _label->text();
}

RemovalUndoNotice::Shown RemovalUndoNotice::shown() const
{
    const bool page = _provider.memo().pendingPageRemoval().has_value();
    const bool tab = _provider.chat().pendingChatTabRemoval().has_value();
    // With 2000 ms left for the page and 4500 ms for the tab, the tab is chosen; a tie goes to the
    // page.
    if (page && tab) {
        // The one made last has the most time left.
        return _provider.memo().pageRemovalTimer()->remainingTime()
                       >= _provider.chat().chatTabRemovalTimer()->remainingTime()
                   ? Shown::page
                   : Shown::chatTab;
    }
    return page ? Shown::page : tab ? Shown::chatTab : Shown::none;
}

void RemovalUndoNotice::undo()
{
    // Asked again at the click, so the undo goes to what is pending now, even if the label was
    // filled in earlier. The notice stays up until the next refresh().
    switch (shown()) {
    case Shown::page:
        _provider.memo().undoPageRemoval();
        break;
    case Shown::chatTab:
        _provider.chat().undoChatTabRemoval();
        break;
    case Shown::none:
        break;
    }
}

void RemovalUndoNotice::refresh()
{
    const Shown what = shown();
    // Past this return one of the two removals is pending, which the dereferences below rely on.
    if (what == Shown::none) {
        hide();
        return;
    }
    const S s = _provider.s();
    if (what == Shown::page) {
        const QString name = leftWhole(pageName(_provider.memo().pendingPageRemoval()->page, s), kTitleChars);
        // The particles are fitted once the name is in the sentence, because a Korean particle's
        // form depends on the word before it.
        _label->setText(KoreanParticles::fit(s.tx("RemovalUndoNotice", "Page \"%1\" deleted").arg(name)));
    } else {
        const QString name = leftWhole(ChatTexts::shownTitle(_provider.chat().pendingChatTabRemoval()->tab->title, _provider.s()), kTitleChars);
        _label->setText(KoreanParticles::fit(s.tx("RemovalUndoNotice", "Chat \"%1\" deleted").arg(name)));
    }
    _undo->setText(s.tx("RemovalUndoNotice", "Undo"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setStyleSheet(QStringLiteral("#removalUndoNotice { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 " QLabel { color: %3; } QPushButton { color: #3B82F6; font-weight: 600; border: none; }")
                      .arg(theme.card.name(), theme.cardBorder.name(), theme.mainText.name()));
    // Comes after the text and the style sheet, as the height is taken from the size hint.
    place();
    show();
    raise();
}

void RemovalUndoNotice::place()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    const int width = std::min(kMaxWidth, host->width() - 2 * kMargin);
    const int height = sizeHint().height();
    // Above the chat's input row, never over it: the user may be typing
    // there when the notice comes.
    int bottom = host->height() - kMargin * 2;
    // The search goes through all descendants, and the highest visible row wins. In a host 800
    // high, bottom starts at 768; a row at y 700 lowers it to 692, so a notice 44 high stands at y
    // 648.
    for (const QWidget *row : host->findChildren<QWidget *>(QStringLiteral("chatInputRow"))) {
        if (row->isVisible())
            bottom = std::min(bottom, row->mapTo(host, QPoint(0, 0)).y() - kMargin / 2);
    }
    // A notice taller than the room above bottom starts at the top edge instead of above it.
    setGeometry((host->width() - width) / 2, std::max(0, bottom - height), width, height);
}
