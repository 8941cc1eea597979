/*
 * Shows approval requests as cards and passes the user's answers to the gate. A request enters
 * through the gate's signal or its pending list, add builds a card for it, and a click travels
 * from the card's onAnswer to the gate. The click removes nothing by itself: the card goes when
 * the gate reports the request resolved. Colours and texts are fixed when a card is built, so a
 * change of theme or language replaces the cards, each new one made from the request its
 * predecessor kept.
 */
#include "widgets/common/consent_cards.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xD9, 0x77, 0x06);

// Gives the colour as #AARRGGBB, alpha first, which style sheets accept: kRed at 0.6 becomes
// #99ef4444. The colour comes in by value, so the shared constants keep their own alpha.
QString rgba(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c.name(QColor::HexArgb);
}

QPushButton *answerButton(const QString &name, const QString &text, const QString &sheet, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(12, QFont::DemiBold));
    b->setMinimumHeight(30);
    b->setStyleSheet(sheet);
    return b;
}

} // namespace

ConsentCard::ConsentCard(quint64 id, const ApprovalRequest &request, bool dark, bool korean, QWidget *parent)
    : QFrame(parent)
    , _id(id)
    , _request(request)
{
    setObjectName(QStringLiteral("consentCard"));
    const ThemeData theme = AppTheme::current(dark);
    // A QLabel is a QFrame too, so the rule names this card; a bare QFrame selector would draw the
    // border around the labels as well.
    setStyleSheet(QStringLiteral("QFrame#consentCard { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "QFrame#consentCard QLabel { background: transparent; border: none; }")
                      .arg((dark ? theme.card : theme.surface).name(), rgba(AppTheme::accentBlue, dark ? 0.55 : 0.35)));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto *title = new QLabel(request.title, this);
    title->setObjectName(QStringLiteral("consentTitle"));
    title->setFont(AppTheme::font(13, QFont::Bold));
    title->setWordWrap(true);
    // Plain text here and in the labels below, so that markup inside a request shows as its
    // characters instead of being rendered.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);

    // Every line as it will run: wrapped anywhere, never cut, selectable so
    // a long command can be copied and read elsewhere.
    auto *details = new QLabel(request.details.join(QLatin1Char('\n')), this);
    details->setObjectName(QStringLiteral("consentDetails"));
    details->setFont(AppTheme::font(12));
    details->setWordWrap(true);
    details->setTextFormat(Qt::PlainText);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 8px 10px;")
                               .arg(theme.mainText.name(), dark ? QStringLiteral("#1F2430") : QStringLiteral("#F3F4F6")));
    column->addWidget(details);

    if (!request.warning.isEmpty()) {
        auto *warning = new QLabel(QStringLiteral("⚠ ") + request.warning, this);
        warning->setObjectName(QStringLiteral("consentWarning"));
        warning->setFont(AppTheme::font(12, QFont::DemiBold));
        warning->setWordWrap(true);
        warning->setTextFormat(Qt::PlainText);
        warning->setStyleSheet(QStringLiteral("color: %1;").arg(kAmber.name()));
        column->addWidget(warning);
    }

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    // Shared by Deny and the run-wide button: %1 is the text colour, %2 the border, %3 the fill
    // under the pointer.
    const QString outline = QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px; padding: 0 12px; }"
                                           "QPushButton:hover { background: %3; }");
    const S s = S::of(korean);
    _deny = answerButton(QStringLiteral("consentDeny"), s.tx("ConsentCards", "Deny"),
                         outline.arg(kRed.name(), rgba(kRed, 0.6), rgba(kRed, 0.10)), this);
    row->addWidget(_deny);
    // For a request without a run id the pointer stays null, so callers of allowForRunButton have
    // to check it, as the connection below does.
    if (!request.runId.isEmpty()) {
        _allowForRun = answerButton(QStringLiteral("consentAllowForRun"),
                                    s.tx("ConsentCards", "Allow for the rest of this run"),
                                    outline.arg(AppTheme::accentBlue.name(), rgba(AppTheme::accentBlue, 0.6),
                                                rgba(AppTheme::accentBlue, 0.10)),
                                    this);
        row->addWidget(_allowForRun);
    }
    _allowOnce = answerButton(QStringLiteral("consentAllowOnce"), s.tx("ConsentCards", "Allow once"),
                              QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 0 14px; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(AppTheme::accentBlue.name(), AppTheme::accentBlue.darker(115).name()),
                              this);
    row->addWidget(_allowOnce);
    column->addLayout(row);

    // Makes one slot for each answer. onAnswer is looked up at the click, not captured here,
    // because the owner sets it after the constructor has returned; a click while it is unset does
    // nothing.
    const auto answerWith = [this](ApprovalAnswer a) {
        return [this, a] {
            if (onAnswer)
                onAnswer(a);
        };
    };
    connect(_deny, &QPushButton::clicked, this, answerWith(ApprovalAnswer::deny));
    connect(_allowOnce, &QPushButton::clicked, this, answerWith(ApprovalAnswer::allowOnce));
    if (_allowForRun)
        connect(_allowForRun, &QPushButton::clicked, this, answerWith(ApprovalAnswer::allowForRun));
}

// The provider is kept by reference and used on later clicks and changes, so it has to outlive the
// list.
ConsentCardList::ConsentCardList(ZarvoProvider &provider, QStringList surfaces, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _surfaces(std::move(surfaces))
    , _dark(provider.isDarkMode())
    , _korean(provider.locale() == AppLocale::ko)
{
    setObjectName(QStringLiteral("consentCards"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    ApprovalGate &gate = provider.approvals();
    connect(&gate, &ApprovalGate::requested, this, [this](quint64 id, const ApprovalRequest &request) {
        if (_surfaces.contains(request.surface))
            add(id, request);
    });
    connect(&gate, &ApprovalGate::resolved, this, [this](quint64 id, bool) { remove(id); });
    // This signal is not specific to the look; restyle compares theme and language with the stored
    // ones and returns when both are the same.
    connect(&provider, &ZarvoProvider::changed, this, [this] { restyle(); });
    // Requests raised before this list was built (a bubble card reopened).
    for (const ApprovalGate::Pending &p : gate.pending())
        if (_surfaces.contains(p.request.surface))
            add(p.id, p.request);
    // Without a matching request add never ran, so the empty list is hidden here.
    setVisible(!_cards.isEmpty());
}

void ConsentCardList::add(quint64 id, const ApprovalRequest &request)
{
    if (_cards.contains(id))
        return;
    auto *card = new ConsentCard(id, request, _dark, _korean, this);
    // The id is captured by value, since the answer comes long after this call has returned.
    card->onAnswer = [this, id](ApprovalAnswer answer) { _provider.approvals().answer(id, answer); };
    // Oldest first: ids grow with each request.
    const int index = int(std::distance(_cards.begin(), _cards.lowerBound(id)));
    // With ids 4 and 9 listed, id 6 got index 1 above; map and layout must keep the same order for
    // that index to be right.
    _cards.insert(id, card);
    // The constructor installed a QVBoxLayout, which the cast relies on: insertWidget is not part
    // of QLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(index, card);
    card->show();
    setVisible(true);
    if (onChanged)
        onChanged();
}

void ConsentCardList::remove(quint64 id)
{
    // The gate's resolved signal is not filtered by surface, so an id that has no card here ends
    // quietly, without calling onChanged.
    ConsentCard *card = _cards.take(id);
    if (!card)
        return;
    layout()->removeWidget(card);
    card->hide();
    // Deferred, because if the gate resolves during the click, this runs inside a signal of the
    // card's own button, which must still exist when the call returns.
    card->deleteLater();
    setVisible(!_cards.isEmpty());
    if (onChanged)
        onChanged();
}

void ConsentCardList::restyle()
{
    const bool dark = _provider.isDarkMode();
    const bool korean = _provider.locale() == AppLocale::ko;
    if (dark == _dark && korean == _korean)
        return;
    _dark = dark;
    _korean = korean;
    // The loop walks a copy because add writes to _cards meanwhile. The clear has to come first:
    // add returns at once for an id still in the map, and the old card would go without a
    // successor.
    const QMap<quint64, ConsentCard *> old = _cards;
    _cards.clear();
    for (auto it = old.begin(); it != old.end(); ++it) {
        const ApprovalRequest request = it.value()->request();
        layout()->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        // Goes through the ordinary path, so the answer callback is wired again and onChanged runs
        // once for each replaced card.
        add(it.key(), request);
    }
}
