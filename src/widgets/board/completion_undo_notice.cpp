/*
 * Mirrors the memo's latest undoable completion in a small bar with an undo button. It keeps no
 * copy of the completion and runs no timer: refresh asks the memo each time and shows or hides the
 * bar accordingly. Its owner therefore has to call refresh whenever that answer may have changed.
 */
#include "widgets/board/completion_undo_notice.h"

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/text_cut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CompletionUndoNotice::CompletionUndoNotice(ZarvoProvider &provider, QWidget *parent)
    : QFrame(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("completionUndoNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    _label = new QLabel(this);
    // The label's own width is ignored, so a long title cannot widen the board.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_label, 1);
    _undo = new QPushButton(this);
    _undo->setObjectName(QStringLiteral("undoCompletionButton"));
    _undo->setCursor(Qt::PointingHandCursor);
    _undo->setFlat(true);
    row->addWidget(_undo);
    // The click only tells the memo; the bar itself changes at the next refresh.
    connect(_undo, &QPushButton::clicked, this, [this] { _provider.memo().undoLastCompletion(); });
    hide();
}

QString CompletionUndoNotice::text() const
{
    return _label->text();
}

// With nothing to undo it returns before the texts are set, so text() still gives the last title
// while the bar is hidden.
void CompletionUndoNotice::refresh()
{
    const std::optional<CompletedTask> done = _provider.memo().undoableCompletion();
    setVisible(done.has_value());
    if (!done)
        return;
    const S s = _provider.s();
    const QString title = leftWhole(done->task.cleanDisplayText(), 40);
    _label->setText(s.tx("CompletionUndoNotice", "Completed \"%1\"").arg(title));
    _undo->setText(s.tx("CompletionUndoNotice", "Undo"));
    // Read on each refresh, so a theme change is taken up the next time.
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setStyleSheet(QStringLiteral("#completionUndoNotice { background: %1; border-radius: 8px; }"
                                 " QLabel { color: %2; } QPushButton { color: #3B82F6; font-weight: 600; border: none; }")
                      .arg(theme.card.name(), theme.mainText.name()));
}
