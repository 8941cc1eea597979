/*
 * Lets the user paste a Notion integration token by hand, starting as a single link that opens
 * into a help text, a field and a save button. What it shows derives from three members,
 * _isExpanded, _isBusy and _error: the other methods change them and then call refresh(), which
 * also runs on each provider change. save() hands the token to the Notion controller in a
 * coroutine and, when it resumes, either reports success through _onSaved or shows an error.
 */
#include "widgets/settings/notion_manual_token_form.h"

#include "providers/notion/notion_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/style_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

NotionManualTokenForm::NotionManualTokenForm(ZarvoProvider &provider, std::function<void()> onSaved, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _onSaved(std::move(onSaved))
    , _open(new QToolButton(this))
    , _body(new QWidget(this))
    , _help(new QLabel(_body))
    , _tokenController(new QLineEdit(_body))
    , _errorLabel(new QLabel(_body))
    , _save(new QPushButton(_body))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _open->setCursor(Qt::PointingHandCursor);
    _open->setAutoRaise(true);
    layout->addWidget(_open, 0, Qt::AlignLeft);
    layout->addWidget(_body);

    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    _help->setWordWrap(true);
    _help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(_help);
    // Hidden characters, never filled in from a stored token, no undo of a
    // pasted secret after the field is cleared.
    _tokenController->setEchoMode(QLineEdit::Password);
    _tokenController->setPlaceholderText(QStringLiteral("ntn_…"));
    _tokenController->setClearButtonEnabled(false);
    body->addWidget(_tokenController);
    _errorLabel->setWordWrap(true);
    body->addWidget(_errorLabel);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(_save);
    body->addLayout(row);

    connect(_open, &QToolButton::clicked, this, &NotionManualTokenForm::expand);
    connect(_save, &QPushButton::clicked, this, &NotionManualTokenForm::save);
    connect(_tokenController, &QLineEdit::returnPressed, this, &NotionManualTokenForm::save);
    connect(&_provider, &ZarvoProvider::changed, this, &NotionManualTokenForm::refresh);
    // Sets the first texts, colours and visibility; until this call both the link and the body
    // would count as shown.
    refresh();
}

NotionManualTokenForm::~NotionManualTokenForm()
{
    // The secret does not outlive the form in the field's memory.
    _tokenController->clear();
}

// Opens the form for good: nothing here folds it again. refresh() comes first because it makes the
// body visible, so that the field can take the focus right away.
void NotionManualTokenForm::expand()
{
    _isExpanded = true;
    refresh();
    _tokenController->setFocus();
}

void NotionManualTokenForm::applyTheme()
{
    const ThemeData t = AppTheme::current(_provider.isDarkMode());
    _open->setIcon(QIcon(GlyphIcon::pixmap(GlyphIcon::Kind::gear, 16, t.secondaryText, devicePixelRatioF())));
    setStyleSheetIfChanged(_open, QStringLiteral("QToolButton{color:%1;font-size:12px;border:none;padding:2px 4px;}"
                                                 "QToolButton:hover{color:%2;}")
                                      .arg(t.secondaryText.name(), t.mainText.name()));
    setStyleSheetIfChanged(_help, QStringLiteral("color:%1;font-size:12px;").arg(t.secondaryText.name()));
    // 8226 is the code point of the bullet, which the field draws in place of each typed
    // character.
    setStyleSheetIfChanged(_tokenController,
                           QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                                          "padding:6px 10px;font-size:13px;lineedit-password-character:8226;}")
                               .arg(t.surface.name(), t.mainText.name(), t.cardBorder.name()));
    setStyleSheetIfChanged(_errorLabel, QStringLiteral("color:%1;font-size:11px;").arg(t.error.name()));
    setStyleSheetIfChanged(_save, QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;"
                                                 "padding:6px 16px;font-size:13px;}"
                                                 "QPushButton:disabled{background:%3;color:%4;}")
                                      .arg(t.primary.name(), t.onPrimary.name(), t.divider.name(),
                                           t.secondaryText.name()));
}

// Can run at any time, also while the user types, as it leaves the token field's text and focus
// alone. It reads the language and theme anew each time, so a change of either shows here.
void NotionManualTokenForm::refresh()
{
    const S s = _provider.s();
    applyTheme();
    _open->setText(s.tx("NotionManualTokenForm", "Paste Integration Token manually"));
    _open->setVisible(!_isExpanded);
    _body->setVisible(_isExpanded);
    _help->setText(QString::fromLatin1(kIntegrationsUrl) + QStringLiteral(" → New internal integration → ")
                   + s.tx("NotionManualTokenForm", "copy the Internal Integration Secret here. Also Share the target pages/DBs with the "
                            "integration."));
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _save->setText(_isBusy ? s.tx("NotionManualTokenForm", "Checking…") : s.tx("NotionManualTokenForm", "Save"));
    _save->setEnabled(!_isBusy);
}

void NotionManualTokenForm::save()
{
    // The disabled button is not enough: the Return key in the field also leads here, and this
    // check keeps it from starting a second request during the first.
    if (_isBusy)
        return;
    // Blanks around a pasted token are dropped, and a field with nothing but blanks counts as
    // empty. That case ends with an error and never reaches the controller.
    const QString token = _tokenController->text().trimmed();
    if (token.isEmpty()) {
        _error = _provider.s().tx("NotionManualTokenForm", "Token is empty.");
        refresh();
        return;
    }
    // Set before the coroutine below, because a QCoro task starts running within this call. The
    // old error goes too, so it does not stand beside "Checking…".
    _isBusy = true;
    _error.reset();
    refresh();
    // The lambda captures nothing and takes what it needs as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement. The form may vanish during the wait, hence the QPointer; the provider is a plain
    // pointer and must outlive the request.
    [](QPointer<NotionManualTokenForm> self, ZarvoProvider *provider, QString token) -> QCoro::Task<> {
        NotionController &notion = provider->notion();
        const bool valid = co_await notion.setNotionToken(token);
        // A form that is gone leaves the stored secret as it is.
        if (!self)
            co_return;
        if (valid) {
            self->_tokenController->clear();
            // The callback is optional. It comes last because it may close the form, and nothing
            // reads the form after it.
            if (self->_onSaved)
                self->_onSaved();
            co_return;
        }
        self->_isBusy = false;
        // The rejected text stays in the field so that the user can correct it.
        self->_error = provider->s().tx("NotionManualTokenForm", "Token is invalid. Please check again.");
        self->refresh();
        co_await notion.setNotionToken(std::nullopt);
    }(QPointer<NotionManualTokenForm>(this), &_provider, token);
}
