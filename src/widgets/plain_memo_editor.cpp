/*
 * Edits the memo text as plain text and keeps it in step with the memo controller. User edits go
 * out through textChanged, while refresh brings in the controller's text and the theme. The
 * _applying flag separates the two directions, so text taken in is not sent back as an edit.
 */
#include "widgets/plain_memo_editor.h"

#include "providers/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QScrollBar>
#include <QTextBlock>

PlainMemoEditor::PlainMemoEditor(ZarvoProvider &provider, QWidget *parent)
    : QPlainTextEdit(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("memoEditor"));
    setFrameShape(QFrame::NoFrame);
    setFont(AppTheme::current(false).bodyLarge.font());
    // Only real text changes are edits; cursor moves and our own updates are not.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!_applying)
            _provider.memo().updateMemo(toPlainText());
    });
    // Set to the opposite of the current theme so that the first refresh applies the style sheet.
    _appliedDark = !AppTheme::isDark;
    refresh();
}

void PlainMemoEditor::refresh()
{
    if (_appliedDark != AppTheme::isDark) {
        _appliedDark = AppTheme::isDark;
        const ThemeData theme = AppTheme::current(_appliedDark);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; padding: 14px; }")
                          .arg(theme.surface.name(), theme.mainText.name()));
    }
    const MemoController &memo = _provider.memo();
    const QString text = memo.memoText();
    const int revision = memo.memoRevision();
    // A new revision replaces the text even while the user is typing; without one, differing text
    // waits until the editor has lost the focus.
    if (revision != _seenRevision) {
        _seenRevision = revision;
        if (toPlainText() != text)
            takeText(text);
    } else if (!hasFocus() && toPlainText() != text) {
        takeText(text);
    }
}

void PlainMemoEditor::takeText(const QString &text)
{
    const int position = textCursor().position();
    const int scroll = verticalScrollBar()->value();
    // setPlainText emits textChanged before it returns, so the flag must enclose it.
    _applying = true;
    setPlainText(text);
    _applying = false;
    QTextCursor cursor = textCursor();
    // The new text may be shorter, so position 50 in a text of 20 becomes 20.
    cursor.setPosition(qMin(position, int(text.size())));
    setTextCursor(cursor);
    verticalScrollBar()->setValue(scroll);
}

void PlainMemoEditor::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    _provider.memo().setMemoFieldFocus(true);
}

void PlainMemoEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    _provider.memo().setMemoFieldFocus(false);
}
