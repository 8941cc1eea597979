/*
 * Builds the row once and then only changes texts and visibility: the constructor makes all the
 * children, and setRun fills them from one view of a browser run. The last view stays in _run,
 * where the Skip and Send handlers find the run key and from where setStrings redraws the row in a
 * new language. Whether the answer is typed hidden is held in _assistSensitive and reaches the
 * field through applySensitive. Answers leave the row through the callbacks onSubmit and onSkip,
 * which may be left unset.
 */
#include "widgets/board/browser_agent_row.h"

#include "theme/app_theme.h"
#include "widgets/board/task_card.h"
#include "widgets/common/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// QColor::name() without a format drops the alpha, so a see-through tint has to be spelled out for
// the style sheet.
QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The pixel size is set again on the theme's font, so the label gets exactly px whatever size that
// font came with.
QLabel *smallLabel(int px, QWidget *parent)
{
    auto *l = new QLabel(parent);
    QFont f = AppTheme::font(px);
    f.setPixelSize(px);
    l->setFont(f);
    return l;
}

} // namespace

// The blue is picked for the theme in force at construction and written into the style sheets
// here; setRun and setStrings do not touch the colours.
BrowserAgentRow::BrowserAgentRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("browserAgentRow"));
    const QColor blue = TaskCard::browserBlue(AppTheme::isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    _spinner = new Spinner(13, blue, this);
    line->addWidget(_spinner);
    _pill = smallLabel(10, this);
    _pill->setObjectName(QStringLiteral("browserPill"));
    _pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                        " padding: 1px 6px; }")
                             .arg(blue.name(), rgba(blue, 0.10), rgba(blue, 0.20)));
    line->addWidget(_pill);
    _current = smallLabel(9, this);
    _current->setObjectName(QStringLiteral("browserCurrentLine"));
    _current->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    // The stretch gives this line the width left beside the spinner and the pill.
    line->addWidget(_current, 1);
    column->addLayout(line);

    _flash = smallLabel(9, this);
    _flash->setObjectName(QStringLiteral("browserFlashLine"));
    _flash->setStyleSheet(QStringLiteral("color: %1;").arg(blue.name()));
    column->addWidget(_flash);

    _assist = new QWidget(this);
    _assist->setObjectName(QStringLiteral("assistForm"));
    auto *form = new QVBoxLayout(_assist);
    form->setContentsMargins(0, 4, 0, 0);
    form->setSpacing(4);
    _assistTitle = smallLabel(10, _assist);
    form->addWidget(_assistTitle);
    _question = smallLabel(9, _assist);
    _question->setObjectName(QStringLiteral("assistQuestion"));
    _question->setWordWrap(true);
    _question->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    form->addWidget(_question);
    _field = new QLineEdit(_assist);
    _field->setObjectName(QStringLiteral("assistField"));
    _field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: transparent; }"));
    form->addWidget(_field);
    auto *buttons = new QHBoxLayout;
    _skip = new QPushButton(_assist);
    _skip->setObjectName(QStringLiteral("assistSkip"));
    _skip->setFlat(true);
    buttons->addWidget(_skip);
    buttons->addStretch();
    _sensitiveButton = new QPushButton(_assist);
    _sensitiveButton->setObjectName(QStringLiteral("assistSensitive"));
    _sensitiveButton->setFlat(true);
    buttons->addWidget(_sensitiveButton);
    _submit = new QPushButton(_assist);
    _submit->setObjectName(QStringLiteral("assistSubmit"));
    _submit->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                                          " padding: 3px 10px; }")
                               .arg(blue.name()));
    buttons->addWidget(_submit);
    form->addLayout(buttons);
    column->addWidget(_assist);

    // The run is read at the click, not captured, so the key is that of the run shown now. Calling
    // an empty std::function throws, hence the second test.
    connect(_skip, &QPushButton::clicked, this, [this] {
        if (_run && onSkip)
            onSkip(_run->runKey);
    });
    // Only the echo mode and two captions change, so text already typed survives the switch.
    connect(_sensitiveButton, &QPushButton::clicked, this, [this] {
        _assistSensitive = !_assistSensitive;
        applySensitive();
    });
    // The text is handed over before the field is cleared. The hidden mode stays on after sending,
    // until the user or resetAssist turns it off.
    connect(_submit, &QPushButton::clicked, this, [this] {
        if (_run && onSubmit)
            onSubmit(_run->runKey, _field->text(), _assistSensitive);
        _field->clear();
    });
    // Both calls touch nearly every child, so they come after all of them are made.
    applyTexts();
    setRun(std::nullopt);
}

// The pill's elapsed time is worded in the row's language too, so the run kept in _run is drawn
// again after the switch.
void BrowserAgentRow::setStrings(const S &s)
{
    if (s.locale == _s.locale)
        return;
    _s = s;
    applyTexts();
    setRun(_run);
}

void BrowserAgentRow::applyTexts()
{
    _assistTitle->setText(_s.tx("BrowserAgentRow", "The agent needs your input:"));
    _skip->setText(_s.tx("BrowserAgentRow", "Skip"));
    _submit->setText(_s.tx("BrowserAgentRow", "Send"));
    applySensitive();
}

// With max 36, a text of 40 units becomes 36 units and the ellipsis, 37 in all; one of exactly 36
// is returned unchanged.
QString BrowserAgentRow::cut(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    int end = max;
    // If the last unit kept is the first half of a pair, the cut moves one back and drops the
    // whole character: 36 becomes 35. Testing end first keeps a max of 0 from reading index -1.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QStringLiteral("…");
}

// Every part is set on each call, so nothing of the run before is left over. The answer field is
// not touched: updates that arrive while the user types do not lose the text.
void BrowserAgentRow::setRun(const std::optional<BrowserRunView> &run)
{
    _run = run;
    _pill->setText(QStringLiteral("Browser · ") + TaskCard::formatElapsed(run ? run->elapsedSeconds : 0, _s));
    const QString current = run ? run->currentLine : QString();
    _current->setText(cut(current, kCurrentLineMax));
    _current->setVisible(!current.isEmpty());
    const QString flash = run ? run->flashLine.value_or(QString()) : QString();
    _flash->setText(cut(flash, kFlashLineMax));
    _flash->setVisible(!flash.isEmpty());
    // An answer is sent under the run's key, so a waiting run without one gets no form.
    const bool asking = run && run->awaitingUserAssist && !run->runKey.isEmpty();
    _assist->setVisible(asking);
    const QString question = run ? run->assistQuestion.value_or(QString()) : QString();
    _question->setText(question);
    _question->setVisible(!question.isEmpty());
}

// Neither setRun nor sending resets the mode, so a card that moves to another task has to call
// this.
void BrowserAgentRow::resetAssist()
{
    _field->clear();
    _assistSensitive = false;
    applySensitive();
}

// Has to follow every change of _assistSensitive, or the field would go on showing text in the
// mode before. The button names the mode a click leads to, not the current one.
void BrowserAgentRow::applySensitive()
{
    _field->setEchoMode(_assistSensitive ? QLineEdit::Password : QLineEdit::Normal);
    _field->setPlaceholderText(_assistSensitive ? _s.tx("BrowserAgentRow", "Password · OTP (hidden)")
                                                : _s.tx("BrowserAgentRow", "Answer or sign-in details"));
    _sensitiveButton->setText(_assistSensitive ? _s.tx("BrowserAgentRow", "Plain input")
                                               : _s.tx("BrowserAgentRow", "Sensitive input"));
}
