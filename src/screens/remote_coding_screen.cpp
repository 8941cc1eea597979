/*
 * Lets a signed-in user send a coding instruction to the desktop, follow that job, cancel it while
 * it is pending and reopen recent jobs. buildUi makes the fixed widgets once; render and its two
 * helpers then copy the state fields into them, so a handler changes a field and calls render
 * instead of setting widgets itself. Network calls are coroutines on one shared client, and they
 * can resume after the screen is destroyed or after another job has taken over the card. For that
 * reason they test a QPointer and compare job ids before writing, and _send also checks a
 * generation number.
 */
#include "screens/remote_coding_screen.h"

#include "providers/remote/remote_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/storage_service.h"
#include "services/remote/remote_coding_client.h"
#include "services/remote/remote_dispatch_service.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/style_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace {

// Decodes literals holding characters outside Latin-1, such as "⟳" or "🚀". QLatin1String would
// turn each byte of their UTF-8 form into a character of its own.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct StatusStyle
{
    // The job's state as the server names it, which is also the English
    // label; the Korean comes from the translations.
    const char *key;
    // Both colours are written without an alpha byte; the QColor constructor taking a QRgb ignores
    // alpha and makes them opaque.
    QRgb dark;
    QRgb light;
};

// Ties each known status to its label and its two colours; cancelled shares the colours of failed.
// The keys must stay equal to the literals compared in renderActive and written by _cancelActive,
// since nothing else links them.
const StatusStyle kStatuses[] = {
    {QT_TRANSLATE_NOOP("RemoteCodingScreen", "pending"), 0xF59E0B, 0xD97706},
    {QT_TRANSLATE_NOOP("RemoteCodingScreen", "inflight"), 0x3B82F6, 0x2563EB},
    {QT_TRANSLATE_NOOP("RemoteCodingScreen", "completed"), 0x22C55E, 0x16A34A},
    {QT_TRANSLATE_NOOP("RemoteCodingScreen", "failed"), 0xEF4444, 0xDC2626},
    {QT_TRANSLATE_NOOP("RemoteCodingScreen", "cancelled"), 0xEF4444, 0xDC2626},
};

// Points into the static table, so the result stays valid. Matching is exact and case-sensitive:
// "failed" is found, "Failed" gives null, and callers need a fallback for null.
const StatusStyle *styleOf(const QString &status)
{
    for (const StatusStyle &s : kStatuses)
        if (status == QLatin1String(s.key))
            return &s;
    return nullptr;
}

// A missing record, a missing status and a status that isn't a string all count as "pending". A
// job just dispatched has an id but no record yet, so its card starts out as pending, with the
// Cancel button showing.
QString statusOf(const std::optional<QJsonObject> &record)
{
    const QJsonValue v = record ? record->value(QStringLiteral("status")) : QJsonValue();
    return v.isString() ? v.toString() : QStringLiteral("pending");
}

// Gives an empty string for a missing record, a missing key or a value that isn't a string, so
// callers need only one isEmpty test to decide whether to show the label.
QString nonEmptyText(const std::optional<QJsonObject> &record, const char *key)
{
    if (!record)
        return {};
    const QJsonValue v = record->value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Writes a colour with its opacity for a style sheet, because QColor::name() drops alpha. Example:
// 0x3B82F6 with 0.1 becomes "rgba(59,130,246,0.1)".
QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A history row; a tap makes its record the active job.
class HistoryRow : public QWidget
{
public:
    HistoryRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass doesn't paint a border or background from a style sheet without
        // this attribute; the divider line set in renderHistory depends on it.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // Acts on release, and only if the pointer is still inside the row, so dragging off the row
    // before letting go calls off the tap. The callback may rebuild the history and schedule this
    // very row for deletion, so don't touch the row after calling it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The parent owns the label. The optional name is what style sheet selectors such as "#loginText"
// match on.
QLabel *wrapLabel(QWidget *parent, const QString &name = {})
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

// buildUi has to come before everything that follows: the path field and render both use widgets
// it creates.
RemoteCodingScreen::RemoteCodingScreen(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    // The object names set here and in buildUi are the selectors of the style sheet in render.
    // Renaming one on one side only drops its styling without any error.
    setObjectName(QStringLiteral("remoteCodingScreen"));
    setAttribute(Qt::WA_StyledBackground);
    buildUi();
    // This is the folder that _send last stored; with nothing stored the field starts empty.
    _pathField->setText(_provider.storage().loadRemoteDefaultWorkspace().value_or(QString()));
    connect(&_provider, &ZarvoProvider::changed, this, &RemoteCodingScreen::render);
    render();
    // The returned task is dropped on purpose: the coroutine runs on by itself and handles its own
    // failures. When signed out it returns at once.
    _refreshHistory();
    // Repeats the load for as long as the screen lives. Since render fetches nothing, a user who
    // signs in while the screen is open gets the history at the next tick or by pressing refresh.
    _historyTimer = new QTimer(this);
    _historyTimer->setInterval(historyIntervalMs);
    connect(_historyTimer, &QTimer::timeout, this, [this] { _refreshHistory(); });
    _historyTimer->start();
}

RemoteCodingScreen::~RemoteCodingScreen() = default;

// Creates the client on first use and returns the same one afterwards. It is given a function that
// asks the controller for a token rather than a token string, so none is stored in this screen.
// The lambda keeps a bare pointer, so the provider's controller must outlive the client.
RemoteCodingClient &RemoteCodingScreen::_client()
{
    if (!_clientInstance) {
        RemoteController *remote = &_provider.remote();
        _clientInstance = new RemoteCodingClient([remote] { return remote->getRemoteAccessToken(); }, this);
    }
    return *_clientInstance;
}

// Delegates to the dispatch service so that history rows shorten a prompt by the same rule as that
// service.
QString RemoteCodingScreen::promptPreview(const QString &prompt)
{
    return RemoteDispatchService::promptPreview(prompt);
}

// Turns an ISO timestamp into a coarse age, dropping remainders at each step. 7500 seconds give
// 125 minutes, then 2 hours: "2h ago"; 90000 seconds give 25 hours: "1d ago". A time in the future
// gives negative seconds and so reads "just now". Text that parses neither with nor without
// milliseconds gives an empty string.
QString RemoteCodingScreen::_relTime(const QString &createdAt, const QDateTime &now, AppLocale locale)
{
    QDateTime created = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!created.isValid())
        created = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!created.isValid())
        return {};
    const S tr{locale};
    const qint64 seconds = created.secsTo(now);
    if (seconds < 60)
        return tr.tx("RemoteCodingScreen", "just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return tr.tx("RemoteCodingScreen", "%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return tr.tx("RemoteCodingScreen", "%1h ago").arg(hours);
    return tr.tx("RemoteCodingScreen", "%1d ago").arg(hours / 24);
}

// The lookup goes through a variable, which works for translation because the table marks each key
// with QT_TRANSLATE_NOOP. A status outside the table is shown as received, untranslated.
QString RemoteCodingScreen::_statusLabel(const QString &status, AppLocale locale)
{
    const StatusStyle *s = styleOf(status);
    if (s)
        return S{locale}.tx("RemoteCodingScreen", s->key);
    return status;
}

// A status outside the table gets a neutral grey for the current theme instead of borrowing the
// colour of a known one.
QColor RemoteCodingScreen::_statusColor(const QString &status, bool dark)
{
    const StatusStyle *s = styleOf(status);
    if (!s)
        return dark ? QColor(0x6B7280) : QColor(0x9CA3AF);
    return QColor(dark ? s->dark : s->light);
}

// Call this once, before any render. It creates the cards in the order they appear from top to
// bottom, leaving most texts, colours and visibility to render, so that a change of language,
// theme or sign-in needs no rebuilding. Qt parents own every widget made here; the member pointers
// only refer to them.
void RemoteCodingScreen::buildUi()
{
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header bar.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("remoteHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 10, 10);
    headerRow->setSpacing(10);
    auto *icon = new GlyphLabel(GlyphIcon::Kind::terminal, 22, header);
    icon->setColor(AppTheme::accentBlue);
    headerRow->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    _title = new QLabel(header);
    _title->setObjectName(QStringLiteral("remoteTitle"));
    _subtitle = new ElidedLabel(1, header);
    _subtitle->setObjectName(QStringLiteral("remoteSubtitle"));
    QFont small = _subtitle->font();
    small.setPixelSize(12);
    _subtitle->setFont(small);
    titles->addWidget(_title);
    titles->addWidget(_subtitle);
    headerRow->addLayout(titles, 1);
    _refreshButton = new QPushButton(u("⟳"), header);
    _refreshButton->setObjectName(QStringLiteral("remoteRefresh"));
    _refreshButton->setFixedSize(30, 30);
    _refreshButton->setCursor(Qt::PointingHandCursor);
    connect(_refreshButton, &QPushButton::clicked, this, [this] { _refreshHistory(); });
    headerRow->addWidget(_refreshButton);
    column->addWidget(header);

    auto *scroll = _scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("remoteScroll"));
    // With a resizable body and no horizontal scroll bar, the body follows the viewport's width,
    // so long labels wrap instead of running off the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("remoteBody"));
    auto *cards = new QVBoxLayout(body);
    cards->setContentsMargins(14, 14, 14, 14);
    cards->setSpacing(12);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Every card gets a QVBoxLayout, and the static_casts further down rely on that. Changing the
    // layout type here would break them without a compile error.
    auto makeCard = [body](const char *name) {
        auto *card = new QWidget(body);
        card->setObjectName(QLatin1String(name));
        card->setAttribute(Qt::WA_StyledBackground);
        auto *l = new QVBoxLayout(card);
        l->setContentsMargins(14, 12, 14, 14);
        l->setSpacing(8);
        return card;
    };

    // Login card.
    _loginCard = makeCard("remoteLoginCard");
    auto *loginIcon = new QLabel(u("👤"), _loginCard);
    loginIcon->setAlignment(Qt::AlignHCenter);
    _loginHeading = wrapLabel(_loginCard, QStringLiteral("loginHeading"));
    _loginHeading->setAlignment(Qt::AlignHCenter);
    _loginText = wrapLabel(_loginCard, QStringLiteral("loginText"));
    _loginText->setAlignment(Qt::AlignHCenter);
    _loginCard->layout()->addWidget(loginIcon);
    _loginCard->layout()->addWidget(_loginHeading);
    _loginCard->layout()->addWidget(_loginText);
    cards->addWidget(_loginCard);

    // Compose card.
    _composeCard = makeCard("remoteComposeCard");
    // QLayout itself offers addWidget but not addLayout, so cards that nest layouts need the
    // concrete type.
    auto *compose = static_cast<QVBoxLayout *>(_composeCard->layout());
    _composeHeading = new QLabel(_composeCard);
    _composeHeading->setObjectName(QStringLiteral("composeHeading"));
    compose->addWidget(_composeHeading);

    // Builds a labelled row of choice buttons. The label and buttons are handed back through the
    // reference parameters, so render can translate the label and set the checks later.
    auto segmented = [this](QWidget *parent, QLabel *&label, QList<QPushButton *> &buttons,
                            const QList<QPair<QString, QString>> &options, std::function<void(QString)> onSelect) {
        auto *row = new QWidget(parent);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        label = new QLabel(row);
        l->addWidget(label);
        l->addSpacing(6);
        for (const auto &[key, text] : options) {
            auto *b = new QPushButton(text, row);
            b->setObjectName(QStringLiteral("segment_") + key);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            // Used twice: render compares this key with the current choice, and the style sheet
            // selects these buttons by the presence of the property.
            b->setProperty("optionKey", key);
            // Qt has already toggled the button when clicked arrives, so a click on the chosen
            // option unchecks it. The render that follows onSelect checks it again, which is how
            // one option stays selected without a button group.
            connect(b, &QPushButton::clicked, this, [onSelect, key] { onSelect(key); });
            buttons.append(b);
            l->addWidget(b);
        }
        l->addStretch(1);
        return row;
    };
    auto *selectors = new QWidget(_composeCard);
    auto *selectorFlow = new QVBoxLayout(selectors);
    selectorFlow->setContentsMargins(0, 0, 0, 0);
    selectorFlow->setSpacing(6);
    // The keys are more than labels: _send passes the chosen one to dispatch unchanged, and render
    // compares the target with "cursor".
    selectorFlow->addWidget(segmented(selectors, _targetLabel, _targetButtons,
                                      {{QStringLiteral("cursor"), QStringLiteral("Cursor")},
                                       {QStringLiteral("claude_code"), QStringLiteral("Claude Code")}},
                                      [this](const QString &k) { setTarget(k); }));
    _modeRow = segmented(selectors, _modeLabel, _modeButtons,
                         {{QStringLiteral("agent"), u("Agent (⌘I)")}, {QStringLiteral("chat"), u("Chat (⌘L)")}},
                         [this](const QString &k) { setMode(k); });
    selectorFlow->addWidget(_modeRow);
    compose->addWidget(selectors);

    _pathLabel = new QLabel(_composeCard);
    compose->addWidget(_pathLabel);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(6);
    pathRow->addWidget(new QLabel(u("📁"), _composeCard));
    _pathField = new QLineEdit(_composeCard);
    _pathField->setObjectName(QStringLiteral("workspacePathField"));
    _pathField->setFont(mono);
    _pathField->setPlaceholderText(QStringLiteral("/Users/me/Desktop/my-proj"));
    pathRow->addWidget(_pathField, 1);
    compose->addLayout(pathRow);

    _promptLabel = new QLabel(_composeCard);
    compose->addWidget(_promptLabel);
    _promptField = new QPlainTextEdit(_composeCard);
    _promptField->setObjectName(QStringLiteral("instructionField"));
    // Keeps the editor between four and eight text lines high, plus 14 pixels. With a line spacing
    // of 16 that is 78 to 142 pixels; longer text scrolls inside the field.
    const int line = _promptField->fontMetrics().lineSpacing();
    _promptField->setMinimumHeight(line * 4 + 14);
    _promptField->setMaximumHeight(line * 8 + 14);
    compose->addWidget(_promptField);

    _sendButton = new QPushButton(_composeCard);
    _sendButton->setObjectName(QStringLiteral("sendButton"));
    _sendButton->setCursor(Qt::PointingHandCursor);
    _sendButton->setMinimumHeight(38);
    connect(_sendButton, &QPushButton::clicked, this, [this] { _send(); });
    compose->addWidget(_sendButton);
    cards->addWidget(_composeCard);

    // Active job card.
    _activeCard = makeCard("remoteActiveCard");
    auto *activeRow = new QHBoxLayout;
    _activeDot = new QLabel(u("●"), _activeCard);
    _activeStatus = new QLabel(_activeCard);
    _activeStatus->setObjectName(QStringLiteral("activeStatus"));
    _cancelButton = new QPushButton(_activeCard);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _cancelButton->setFlat(true);
    _cancelButton->setCursor(Qt::PointingHandCursor);
    connect(_cancelButton, &QPushButton::clicked, this, [this] { _cancelActive(); });
    activeRow->addWidget(_activeDot);
    activeRow->addWidget(_activeStatus, 1);
    activeRow->addWidget(_cancelButton);
    static_cast<QVBoxLayout *>(_activeCard->layout())->addLayout(activeRow);
    _activePrompt = wrapLabel(_activeCard, QStringLiteral("activePrompt"));
    _activeOutput = wrapLabel(_activeCard, QStringLiteral("activeOutput"));
    _activeError = wrapLabel(_activeCard, QStringLiteral("activeError"));
    // Output and error text come from the job record. Plain text format stops QLabel from
    // detecting markup, so output containing "<b>" is shown literally.
    for (QLabel *l : {_activeOutput, _activeError}) {
        l->setFont(mono);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setTextFormat(Qt::PlainText);
    }
    _activePrompt->setTextFormat(Qt::PlainText);
    _activeCard->layout()->addWidget(_activePrompt);
    _activeCard->layout()->addWidget(_activeOutput);
    _activeCard->layout()->addWidget(_activeError);
    cards->addWidget(_activeCard);

    // History card.
    _historyCard = makeCard("remoteHistoryCard");
    _historyHeading = new QLabel(_historyCard);
    _historyHeading->setObjectName(QStringLiteral("historyHeading"));
    _historyEmpty = new QLabel(_historyCard);
    _historyEmpty->setObjectName(QStringLiteral("historyEmpty"));
    _historyCard->layout()->addWidget(_historyHeading);
    _historyCard->layout()->addWidget(_historyEmpty);
    // The rows have a layout of their own, so renderHistory can empty it completely without
    // removing the heading or the empty note above it.
    _historyRows = new QVBoxLayout;
    _historyRows->setSpacing(4);
    static_cast<QVBoxLayout *>(_historyCard->layout())->addLayout(_historyRows);
    cards->addWidget(_historyCard);

    // Error box.
    _errorBox = new QWidget(body);
    _errorBox->setObjectName(QStringLiteral("remoteErrorBox"));
    _errorBox->setAttribute(Qt::WA_StyledBackground);
    auto *errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(12, 10, 8, 10);
    errorRow->addWidget(new QLabel(u("⚠"), _errorBox), 0, Qt::AlignTop);
    _errorLabel = wrapLabel(_errorBox, QStringLiteral("errorText"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(_errorLabel, 1);
    _copyButton = new QPushButton(_errorBox);
    _copyButton->setObjectName(QStringLiteral("copyErrorButton"));
    _copyButton->setFlat(true);
    _copyButton->setCursor(Qt::PointingHandCursor);
    // Reads _error at the moment of the click, so the current message is copied even if it changed
    // after the connection was made.
    connect(_copyButton, &QPushButton::clicked, this, [this] {
        if (_error)
            QApplication::clipboard()->setText(*_error);
    });
    errorRow->addWidget(_copyButton, 0, Qt::AlignTop);
    cards->addWidget(_errorBox);
    // Takes up the spare height so the visible cards stay together at the top.
    cards->addStretch(1);
}

// The key should be one of those given to segmented; with any other, no button is checked. _mode
// keeps its value when the mode row is hidden, so switching back to "cursor" restores the earlier
// choice.
void RemoteCodingScreen::setTarget(const QString &key)
{
    _target = key;
    render();
}

void RemoteCodingScreen::setMode(const QString &key)
{
    _mode = key;
    render();
}

// Id and record are set together, before render, so the card never pairs one job's id with
// another's data. If _send is following a different job, the changed id stops its updates from
// reaching the card. _sending is left alone, so the send button stays disabled while that follow
// goes on.
void RemoteCodingScreen::selectRecord(const QJsonObject &record)
{
    _activeJobId = record.value(QStringLiteral("id")).toString();
    _activeRecord = record;
    render();
}

// Passing nullopt clears the message and hides the box. render has to run before revealError,
// because the box must be visible before it can be scrolled to.
void RemoteCodingScreen::setError(const std::optional<QString> &text)
{
    _error = text;
    render();
    revealError();
}

// Passing this as the timer's context drops the call if the screen is destroyed before the event
// loop gets to it.
void RemoteCodingScreen::revealError()
{
    // The box sits below the cards: bring it into view once laid out.
    if (_error)
        QTimer::singleShot(0, this, [this] { _scroll->ensureWidgetVisible(_errorBox); });
}

// Brings the widgets in line with the provider and the state fields, and may be called at any time
// after buildUi. It never writes the contents of the path or prompt fields, so text being typed
// survives provider changes and job updates.
void RemoteCodingScreen::render()
{
    const S s = _provider.s();
    const bool dark = AppTheme::isDark;
    const ThemeData t = AppTheme::current(dark);
    const bool signedIn = _provider.remote().hasRemoteAuth();

    // Set on the screen itself, so it reaches all child widgets. The arguments must keep the order
    // of the place numbers: %8 is the accent colour, %9 the same colour at 0.55 opacity, %10 the
    // failed colour and %11 that colour at 0.1. "%10" is read as place ten, not as %1 followed by
    // a zero.
    setStyleSheetIfChanged(this, QStringLiteral(
        "#remoteCodingScreen, #remoteBody { background: %1; }"
        "#remoteHeader { background: %2; border-bottom: 1px solid %3; }"
        "#remoteCodingScreen QLabel { color: %4; background: transparent; }"
        "#remoteLoginCard, #remoteComposeCard, #remoteHistoryCard { background: %5; border: 1px solid %6;"
        " border-radius: 12px; }"
        "#remoteTitle, #composeHeading, #historyHeading, #loginHeading { font-weight: 700; font-size: 15px; }"
        "#remoteSubtitle, #historyEmpty, #loginText { color: %7; font-size: 12px; }"
        "QLineEdit, QPlainTextEdit { background: %1; color: %4; border: 1px solid %6; border-radius: 8px;"
        " padding: 6px; }"
        "QPushButton[optionKey] { background: %1; color: %4; border: 1px solid %6; padding: 5px 10px; }"
        "QPushButton[optionKey]:checked { background: %8; color: white; border-color: %8; }"
        "#sendButton { background: %8; color: white; border: none; border-radius: 10px; font-weight: 600; }"
        "#sendButton:disabled { background: %9; }"
        "#remoteRefresh { background: transparent; color: %7; border: none; font-size: 16px; }"
        "#copyErrorButton { background: transparent; color: %10; border: none; font-size: 12px; font-weight: 600;"
        " padding: 4px 6px; }"
        "#cancelButton { color: %10; border: none; background: transparent; font-weight: 600; }"
        "#remoteErrorBox { background: %11; border: 1px solid %10; border-radius: 10px; }"
        "#remoteErrorBox QLabel { color: %10; }"
        "#remoteScroll { background: %1; }"
        "QScrollBar:vertical { background: %1; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %6; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(t.scaffold.name(), t.surface.name(), t.divider.name(), t.mainText.name(), t.card.name(),
             t.cardBorder.name(), t.secondaryText.name(), AppTheme::accentBlue.name(), rgba(AppTheme::accentBlue, 0.55),
             _statusColor(QStringLiteral("failed"), dark).name(), rgba(_statusColor(QStringLiteral("failed"), dark), 0.1)));

    _title->setText(s.tx("RemoteCodingScreen", "Remote Coding"));
    const QString subtitle = signedIn ? _provider.userEmail().value_or(QString())
                                            + s.tx("RemoteCodingScreen", " → desktop Cursor / Claude Code")
                                      : s.tx("RemoteCodingScreen", "Google sign-in required");
    _subtitle->setText(subtitle);
    _subtitle->setColor(t.secondaryText);
    _refreshButton->setVisible(signedIn);
    _refreshButton->setToolTip(s.tx("RemoteCodingScreen", "Refresh"));

    _loginCard->setVisible(!signedIn);
    _loginHeading->setText(s.tx("RemoteCodingScreen", "Sign in with Google"));
    _loginText->setText(s.tx("RemoteCodingScreen", "Sign in with the same Google account you use on the desktop Zarvo app — no API key needed."));

    _composeCard->setVisible(signedIn);
    _composeHeading->setText(u("➤  ") + s.tx("RemoteCodingScreen", "Send command"));
    _targetLabel->setText(s.tx("RemoteCodingScreen", "Target") + QStringLiteral(": "));
    _modeLabel->setText(s.tx("RemoteCodingScreen", "Mode") + QStringLiteral(": "));
    // setChecked emits toggled but not clicked, so this doesn't call onSelect and start another
    // render.
    for (QPushButton *b : std::as_const(_targetButtons))
        b->setChecked(b->property("optionKey").toString() == _target);
    for (QPushButton *b : std::as_const(_modeButtons))
        b->setChecked(b->property("optionKey").toString() == _mode);
    // The mode choice is offered for the "cursor" target only.
    _modeRow->setVisible(_target == QLatin1String("cursor"));
    _pathLabel->setText(s.tx("RemoteCodingScreen", "Workspace path (optional)"));
    _promptLabel->setText(s.tx("RemoteCodingScreen", "Coding instruction"));
    _promptField->setPlaceholderText(s.tx("RemoteCodingScreen", "e.g. Add dark mode toggle to settings page; persist isDark in zustand"));
    _sendButton->setEnabled(!_sending);
    _sendButton->setText(_sending ? u("⏳  ") + s.tx("RemoteCodingScreen", "Waiting for desktop...")
                                  : u("🚀  ") + s.tx("RemoteCodingScreen", "Send to desktop"));

    // Depends on the id, not the record, so the card appears as soon as dispatch returns an id,
    // before the first update.
    _activeCard->setVisible(signedIn && _activeJobId.has_value());
    renderActive();
    _historyCard->setVisible(signedIn);
    renderHistory();

    _errorBox->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    _copyButton->setText(s.tx("RemoteCodingScreen", "Copy"));
}

// Works without a record too, since statusOf and nonEmptyText supply defaults. The status decides
// the border and dot colour and which of the texts may appear.
void RemoteCodingScreen::renderActive()
{
    const AppLocale locale = _provider.locale();
    const bool dark = AppTheme::isDark;
    const ThemeData t = AppTheme::current(dark);
    const QString status = statusOf(_activeRecord);
    const QColor color = _statusColor(status, dark);
    setStyleSheetIfChanged(_activeCard, QStringLiteral("#remoteActiveCard { background: %1; border: 1.5px solid %2;"
                                                       " border-radius: 12px; }")
                                            .arg(t.card.name(), color.name()));
    const QString colorCss = QStringLiteral("color: %1; font-weight: 600;").arg(color.name());
    setStyleSheetIfChanged(_activeDot, colorCss);
    setStyleSheetIfChanged(_activeStatus, colorCss);
    _activeStatus->setText(_statusLabel(status, locale));
    _cancelButton->setText(_provider.s().tx("RemoteCodingScreen", "Cancel"));
    // Cancelling is offered only for a pending job; the button goes away once the status becomes
    // "inflight".
    _cancelButton->setVisible(status == QLatin1String("pending"));
    const QString prompt = nonEmptyText(_activeRecord, "prompt");
    _activePrompt->setText(prompt);
    _activePrompt->setVisible(!prompt.isEmpty());
    // Output is shown for completed jobs and the error for failed ones. A failed record that also
    // carries output therefore shows just its error.
    const QString output = status == QLatin1String("completed") ? nonEmptyText(_activeRecord, "output") : QString();
    _activeOutput->setText(output);
    _activeOutput->setVisible(!output.isEmpty());
    setStyleSheetIfChanged(_activeOutput, QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;"
                                                         " padding: 8px; color: %3;")
                                              .arg(t.scaffold.name(), t.cardBorder.name(), t.mainText.name()));
    const QString error = status == QLatin1String("failed") ? nonEmptyText(_activeRecord, "error") : QString();
    _activeError->setText(error);
    _activeError->setVisible(!error.isEmpty());
    const QColor red = _statusColor(QStringLiteral("failed"), dark);
    setStyleSheetIfChanged(_activeError, QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;"
                                                        " padding: 8px; color: %2;")
                                             .arg(rgba(red, 0.1), red.name()));
}

// Runs on each render as well as after each history load, so leaving early when nothing changed
// saves rebuilding the rows on every job update.
void RemoteCodingScreen::renderHistory()
{
    const AppLocale locale = _provider.locale();
    const S s = _provider.s();
    const bool dark = AppTheme::isDark;
    const ThemeData t = AppTheme::current(dark);
    _historyHeading->setText(u("🕘  ") + s.tx("RemoteCodingScreen", "Recent jobs"));
    _historyEmpty->setText(s.tx("RemoteCodingScreen", "No commands yet"));
    _historyEmpty->setVisible(_history.isEmpty());
    const QDateTime now = Clock::now();
    // Rows are made again only when what they show changed.
    QJsonArray shown;
    for (const QJsonObject &record : std::as_const(_history))
        shown.append(record);
    // The key joins the records with the locale, the theme and the current minute, which covers
    // the relative ages: second 179 falls in minute 2 and second 180 in minute 3, so the next call
    // rebuilds the rows. Anything new that a row shows must be added to this key, or the row will
    // go stale.
    const QString key = QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact))
                        + QString::number(int(locale)) + QString::number(dark) + QString::number(now.toSecsSinceEpoch() / 60);
    if (key == _historyKey)
        return;
    _historyKey = key;
    // takeAt hands over the layout item but not its widget, so both are disposed of. deleteLater
    // is needed because a tap on a row leads here through selectRecord and render; a direct delete
    // would destroy the row while its own mouse handler is still running.
    while (QLayoutItem *item = _historyRows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const QJsonObject &record : std::as_const(_history)) {
        const QJsonValue statusValue = record.value(QStringLiteral("status"));
        const QString status = statusValue.isString() ? statusValue.toString() : QStringLiteral("pending");
        // The lambda holds its own copy of the record, so a tap still works after _history has
        // been replaced. It opens the job as it was when the row was made.
        auto *row = new HistoryRow([this, record] { selectRecord(record); }, _historyCard);
        row->setObjectName(QStringLiteral("historyRow"));
        row->setStyleSheet(QStringLiteral("#historyRow { border-top: 1px solid %1; }").arg(t.divider.name()));
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 6, 0, 6);
        l->setSpacing(8);
        auto *dot = new QLabel(u("●"), row);
        dot->setStyleSheet(QStringLiteral("color: %1; font-size: 9px;").arg(_statusColor(status, dark).name()));
        l->addWidget(dot, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *prompt = new ElidedLabel(2, row);
        prompt->setObjectName(QStringLiteral("historyPrompt"));
        prompt->setColor(t.mainText);
        prompt->setText(promptPreview(record.value(QStringLiteral("prompt")).toString()));
        texts->addWidget(prompt);
        // A record without a target is labelled "cursor", just as one without a status counts as
        // pending.
        QString meta = record.value(QStringLiteral("target")).toString(QStringLiteral("cursor")) + u(" · ")
                       + _statusLabel(status, locale);
        const QString createdAt = record.value(QStringLiteral("createdAt")).toString();
        if (!createdAt.isEmpty())
            meta += u(" · ") + _relTime(createdAt, now, locale);
        auto *metaLabel = new QLabel(meta, row);
        metaLabel->setObjectName(QStringLiteral("historyMeta"));
        metaLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(t.secondaryText.name()));
        texts->addWidget(metaLabel);
        l->addLayout(texts, 1);
        _historyRows->addWidget(row);
    }
}

// Shared by the constructor, the timer, the refresh button and _send. Load errors end inside it,
// so when _send awaits it after a finished job, a failed reload isn't reported as a failed send.
QCoro::Task<> RemoteCodingScreen::_refreshHistory()
{
    if (!_provider.remote().hasRemoteAuth())
        co_return;
    QPointer<RemoteCodingScreen> self(this);
    try {
        QList<QJsonObject> list = co_await _client().fetchHistory();
        // The screen may have been destroyed during the await; touching any member before this
        // test would use freed memory.
        if (!self)
            co_return;
        _history = std::move(list);
        // Only the history changed, so the full render isn't needed. The active card keeps its own
        // record and isn't updated from the list.
        renderHistory();
    } catch (...) {
        // A failed load leaves the shown history as it is.
    }
}

// Checks the input, dispatches the job, follows it to its result and then reloads the history. The
// send button is disabled while _sending is set, but _cancelActive clears that flag while this
// coroutine may still be waiting, so two sends can overlap. The generation number tells them
// apart.
QCoro::Task<> RemoteCodingScreen::_send()
{
    if (!_provider.remote().hasRemoteAuth()) {
        setError(_provider.s().tx("RemoteCodingScreen", "Sign in with Google first"));
        co_return;
    }
    // Trimming makes a prompt of nothing but spaces or line breaks count as empty.
    const QString prompt = _promptField->toPlainText().trimmed();
    if (prompt.isEmpty()) {
        setError(_provider.s().tx("RemoteCodingScreen", "Enter a prompt"));
        co_return;
    }
    const QString folder = _pathField->text().trimmed();
    // An empty field leaves the stored folder as it was. Saving comes before the dispatch, so the
    // path is remembered even if the send fails.
    if (!folder.isEmpty())
        _provider.storage().saveRemoteDefaultWorkspace(folder);

    QPointer<RemoteCodingScreen> self(this);
    // A later send takes the screen over: this one then writes nothing more.
    const quint64 generation = ++_sendGeneration;
    // The reset comes after the input checks, so rejected input leaves the current card in place,
    // and before the first await, so the waiting state shows at once.
    _sending = true;
    _error.reset();
    _activeJobId.reset();
    _activeRecord.reset();
    render();
    // Errors are collected here and shown only after the generation check below, which keeps an
    // overtaken send from putting its error on the screen.
    std::optional<QString> failure;
    try {
        // Arguments are locals: GCC 12 mishandles temporaries inside co_await.
        const std::optional<QString> path = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
        const QString mode = _mode;
        const QString target = _target;
        // Mode and target were copied before the wait, so changing the selection meanwhile doesn't
        // alter the request.
        const QJsonObject reply = co_await _client().dispatch(mode, prompt, target, path);
        if (!self)
            co_return;
        const QString jobId = reply.value(QStringLiteral("jobId")).toString();
        // Only the latest send may claim the card. The prompt is cleared here rather than at the
        // start, so a failed dispatch leaves the text in place for another try.
        if (generation == _sendGeneration) {
            _activeJobId = jobId;
            _promptField->clear();
            render();
        }
        // Only records of the job this screen shows are written into its card:
        // after a cancel and a new send, the old follow writes nothing.
        auto mine = [self, jobId](const QJsonObject &record) {
            // self is tested first because the other conditions read through it. An empty
            // _activeJobId never equals jobId, so nothing is written while a new send has yet to
            // receive its id.
            return self && self->_activeJobId == jobId && record.value(QStringLiteral("id")).toString() == jobId;
        };
        // Captures the QPointer and a copy of the id rather than this, so a call arriving after
        // the screen is gone does nothing.
        const std::function<void(const QJsonObject &)> onUpdate = [self, mine](const QJsonObject &record) {
            if (!mine(record))
                return;
            self->_activeRecord = record;
            self->render();
        };
        const QJsonObject final = co_await _client().waitForResult(jobId, onUpdate);
        if (!self)
            co_return;
        // The returned record is written here as well, so the card's end state doesn't depend on
        // onUpdate having been called with it. The same test applies, in case the user has opened
        // another job meanwhile.
        if (mine(final)) {
            _activeRecord = final;
            render();
        }
        // Awaited before _sending is cleared, so the send button comes back only once the history
        // load has ended.
        co_await _refreshHistory();
        if (!self)
            co_return;
    } catch (const RemoteCodingError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // self must be tested first, since _sendGeneration is a member. Example: send 1 is cancelled
    // and send 2 raises the counter to 2; when the first resumes, 1 differs from 2 and it leaves,
    // so the waiting state of send 2 isn't cleared.
    if (!self || generation != _sendGeneration)
        co_return;
    if (failure)
        _error = failure;
    _sending = false;
    render();
    // Must follow render, which is what makes the error box visible.
    if (failure)
        revealError();
}

// Asks the server to cancel the job on the card and changes the screen only if it agrees. If the
// call throws or returns false, the card stays as it is and shows no error.
QCoro::Task<> RemoteCodingScreen::_cancelActive()
{
    if (!_activeJobId)
        co_return;
    QPointer<RemoteCodingScreen> self(this);
    // Copied because _activeJobId can change during the await, when the user opens another job or
    // sends a new one.
    const QString jobId = *_activeJobId;
    bool cancelled = false;
    try {
        cancelled = co_await _client().cancel(jobId);
    } catch (...) {
        co_return;
    }
    // If the card has moved on to another job meanwhile, that job must not be marked as cancelled.
    if (!self || !cancelled || _activeJobId != jobId)
        co_return;
    // Frees the send button straight away, although the _send that started the job may still be
    // waiting for its result.
    _sending = false;
    // Marks the job locally, without waiting for a fresh record, and keeps the other values such
    // as the prompt. With no record yet it starts from an empty object, leaving just the status.
    // While the card stays on this job, a later update from _send still replaces this record.
    QJsonObject record = _activeRecord.value_or(QJsonObject{});
    record.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    _activeRecord = record;
    render();
}
