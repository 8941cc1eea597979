/*
 * Shows the sidebar's macro list, toggles the recording of a new macro, and asks through dialogs
 * before a macro is deleted or run with inputs. The constructor ties refresh() to the provider's
 * changed signal, and refresh() rebuilds texts and rows from the browser controller, which holds
 * the recording state and the recipes. A tapped row leads to runRecipe(), which starts a macro
 * without parameters at once and otherwise collects the values first. Both dialogs open without
 * blocking, so their handlers capture what they need by copy and do the work once the dialog is
 * accepted.
 */
#include "widgets/chat/recipe_list.h"

#include "l10n/strings.h"
#include "models/automation_recipe.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/browser/browser_local_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/style_sheet.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

const QColor kGrey(0x9C, 0xA3, 0xAF);

// A dialog on a plain fill of its own. Painted rather than put in the
// palette, which its fields and buttons would inherit.
class FilledDialog : public QDialog
{
public:
    FilledDialog(const QColor &fill, QWidget *parent)
        : QDialog(parent)
        , _fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _fill); }

private:
    QColor _fill;
};

// A value field: a rounded fill inside a 1 px border that takes the accent
// while the field has the focus, the text 8 px from the sides and 5 px from
// the top and bottom.
class RecipeField : public QLineEdit
{
public:
    RecipeField(const QColor &fill, const QColor &border, const QColor &focusBorder, QWidget *parent)
        : QLineEdit(parent)
        , _fill(fill)
        , _border(border)
        , _focusBorder(focusBorder)
    {
        setFrame(false);
        // Text margins count from the widget's edge, so the 1 px border is added to the padding: 9
        // px at the sides, 6 px above and below.
        setTextMargins(8 + 1, 5 + 1, 8 + 1, 5 + 1);
        // The style fills the whole rectangle with Base: the rounded fill is ours.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    }
    // The box lies within the text margins: none of the room a style keeps
    // around a field for its frame.
    QSize sizeHint() const override { return QLineEdit::sizeHint() - frameRoom(); }
    QSize minimumSizeHint() const override { return QLineEdit::minimumSizeHint() - frameRoom(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLineEdit starts its own on the same
            // widget; two painters must not be active on one device. The base class then draws
            // text, cursor and placeholder over the box, which its transparent Base leaves
            // visible.
            QPainter p(this);
            FilledBox::paint(p, rect(), _fill, hasFocus() ? _focusBorder : _border, 6);
        }
        QLineEdit::paintEvent(event);
    }

private:
    QSize frameRoom() const
    {
        // Asking the style to wrap an empty content size returns just what it adds for a frame,
        // and that is what the size hints subtract.
        QStyleOptionFrame option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(0, 0), this);
    }

    QColor _fill;
    QColor _border;
    QColor _focusBorder;
};

// The dialog's main button: white text on a rounded accent fill, 18 px
// beside and 6 px above and below the text.
class FilledButton : public QPushButton
{
public:
    FilledButton(const QString &text, const QColor &fill, QWidget *parent = nullptr)
        : QPushButton(text, parent)
        , _fill(fill)
    {
        setTextColor(this, Qt::white);
        QFont semiBold;
        semiBold.setWeight(QFont::DemiBold); // the weight alone: the rest follows the dialog's font
        setFont(semiBold);
    }
    QSize sizeHint() const override
    {
        // The text size plus 36 px across and 12 px down. The mnemonic flag keeps an "&" marker
        // from being measured as a letter, matching how the text is drawn below.
        return fontMetrics().size(Qt::TextShowMnemonic, text()) + QSize(2 * kPadX, 2 * kPadY);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FilledBox::paint(p, rect(), _fill, {}, 8);
        style()->drawItemText(&p, rect().adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignCenter | Qt::TextShowMnemonic,
                              palette(), isEnabled(), text(), QPalette::ButtonText);
    }

private:
    static constexpr int kPadX = 18;
    static constexpr int kPadY = 6;
    QColor _fill;
};

// The returned dialog deletes itself when closed, so callers open it and neither delete it nor
// keep the pointer past that.
QDialog *dialogFrame(QWidget *parent, const QString &title)
{
    auto *d = new FilledDialog(AppTheme::isDark ? QColor(0x18, 0x18, 0x18) : QColor(Qt::white), parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(title);
    // Wide enough for the title bar to show a macro's name.
    d->setMinimumWidth(360);
    return d;
}

} // namespace

// The base gets empty texts because refresh(), at the end of this constructor, sets them in the
// current language. It also writes to _hint, so the label must exist before that call.
RecipeList::RecipeList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent)
    : SidebarList(QString(), QString(), std::move(accent), parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("recipeList"));
    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("recipeHint"));
    _hint->setWordWrap(true);
    setTextColor(_hint, kGrey);
    QFont hintFont;
    hintFont.setPixelSize(10); // the size alone: the rest follows the list's font
    _hint->setFont(hintFont);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->insertWidget(1, _hint);
    // Recording state, accent and language are read at each paint, so refresh() needs no more than
    // an update() to switch the button between its two looks.
    addButton()->setPainter([this](QPainter &p, const TapBox &box) {
        const bool recording = _provider.browserLocal().isRecordingMacro();
        const QColor c = recording ? QColor(0xEF, 0x44, 0x44) : this->accent();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(alpha(c, recording ? 0.5 : 0.4), 1));
        p.setBrush(alpha(c, recording ? 0.12 : 0.06));
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        const QString text = recording ? _provider.s().tx("RecipeList", "Stop Recording") : buttonText();
        const QFont f = AppTheme::font(12, QFont::DemiBold);
        const qreal textW = QFontMetricsF(f).horizontalAdvance(text);
        // Centres mark, gap and text as one group: in a 200 px box with 84 px of text, x is (200 -
        // 16 - 84) / 2 = 50 and the text starts at 66. The 2 px added to the text's width below
        // are slack against rounding.
        const qreal x = (box.width() - 10 - 6 - textW) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QRectF mark(x, box.height() / 2.0 - 5, 10, 10);
        if (recording)
            p.drawRect(mark);
        else
            p.drawEllipse(mark);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(x + 16, 0, textW + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    });
    // The tap changes only the controller's state; the button and the hint follow through
    // refresh() when the provider signals a change.
    addButton()->setOnTap([this] {
        BrowserLocalController &local = _provider.browserLocal();
        if (local.isRecordingMacro())
            local.stopRecordingMacro();
        else
            local.startRecordingMacro();
    });
    setHandlers([this](const QString &id) { runRecipe(id); }, [this](const QString &id) { askDelete(id); });
    connect(&_provider, &ZarvoProvider::changed, this, &RecipeList::refresh);
    refresh();
}

QString RecipeList::hintText() const
{
    const S s = _provider.s();
    return _provider.browserLocal().isRecordingMacro()
        ? s.tx("RecipeList", "Show the task in the browser, then press \"Stop Recording\".")
        : s.tx("RecipeList", "Show it once and AI learns it, then runs it for you from then on.");
}

// The step count is always present, while inputs and runs are left out at zero: 5 steps, no inputs
// and one run give "5 steps · 1 run". A count of one has its own string because it needs the
// singular.
QString RecipeList::summary(const AutomationRecipe &r) const
{
    const S s = _provider.s();
    QStringList parts{r.steps.size() == 1 ? s.tx("RecipeList", "1 step")
                                          : s.tx("RecipeList", "%1 steps").arg(r.steps.size())};
    if (!r.params.isEmpty())
        parts << (r.params.size() == 1 ? s.tx("RecipeList", "1 input")
                                       : s.tx("RecipeList", "%1 inputs").arg(r.params.size()));
    if (r.runCount > 0)
        parts << (r.runCount == 1 ? s.tx("RecipeList", "1 run") : s.tx("RecipeList", "%1 runs").arg(r.runCount));
    return parts.join(QStringLiteral(" · "));
}

void RecipeList::refresh()
{
    const S s = _provider.s();
    setTexts(s.tx("RecipeList", "Record New Macro"), s.tx("RecipeList", "No saved macros"));
    _hint->setText(hintText());
    addButton()->update();
    QList<SidebarListRow::Content> rows;
    for (const AutomationRecipe &r : _provider.browserLocal().recipes())
        rows.append({r.id, GlyphIcon::Kind::chevronRight, r.title, summary(r), false, true, true});
    showRows(rows);
}

// Looks the macro up again by id, as the list may have changed since the row was built; an unknown
// id does nothing.
void RecipeList::runRecipe(const QString &id)
{
    const QList<AutomationRecipe> all = _provider.browserLocal().recipes();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const AutomationRecipe &r) { return r.id == id; });
    if (it == all.cend())
        return;
    // A copy, because the dialog's handler uses it after this function has returned and the local
    // list is gone.
    const AutomationRecipe recipe = *it;
    if (recipe.params.isEmpty()) {
        _provider.browserLocal().runRecipe(id, {});
        return;
    }
    const S s = _provider.s();
    QDialog *d = dialogFrame(window(), s.tx("RecipeList", "Run \"%1\"").arg(recipe.title));
    d->setObjectName(QStringLiteral("recipeRunDialog"));
    auto *form = new QFormLayout(d);
    QList<QLineEdit *> fields;
    const bool dark = AppTheme::isDark;
    const QColor ink = dark ? QColor(0xF3, 0xF4, 0xF6) : QColor(0x11, 0x18, 0x27);
    // The examples must not read as values already typed in: they are the
    // text's colour at half strength.
    QColor example = ink;
    example.setAlpha(128);
    // A login's fields are offered from the vault by handle: the dialog
    // never holds the values, the engine resolves the handle where it types.
    std::optional<BrowserAgentController::VaultOffer> offer;
    // The vault is asked only when some parameter is part of a login, using the host of the start
    // address in lower case. Otherwise offer stays empty and no field below counts as stored.
    if (std::any_of(recipe.params.cbegin(), recipe.params.cend(), [](const RecipeParam &p) { return !p.login.isEmpty(); }))
        offer = _provider.browser()._vaultOfferFor(recipe.title, QUrl(recipe.startUrl).host().toLower());
    const auto vaultHas = [&](const QString &login) {
        if (!offer)
            return false;
        // Any login kind other than "password" is treated as the username. A missing or empty
        // stored value does not count, so that field is left for typing.
        const std::optional<QString> &value = login == QLatin1String("password") ? offer->entry.password : offer->entry.username;
        return value && !value->isEmpty();
    };
    // Runs parallel to fields and recipe.params, which the accepted handler reads by the same
    // index. Both branches below must therefore append one entry; an empty one means that the
    // typed text is used.
    QStringList handles;
    for (const RecipeParam &p : recipe.params) {
        auto *field = new RecipeField(dark ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white),
                                      dark ? QColor(0x3F, 0x3F, 0x46) : QColor(0xD1, 0xD5, 0xDB), accent(), d);
        setTextColor(field, ink);
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, example);
        field->setPalette(palette);
        if (!p.login.isEmpty() && vaultHas(p.login)) {
            field->setText((p.login == QLatin1String("password") ? s.tx("RecipeList", "🔑 Saved login's password (%1)")
                                                                  : s.tx("RecipeList", "🔑 Saved login's username (%1)"))
                               .arg(offer->entry.label));
            // The text here is just a description of the saved login, so it must not be edited;
            // the handle is what gets passed on.
            field->setReadOnly(true);
            handles << p.vaultHandle();
        } else {
            // A password is masked and shows no example. A login field without a stored value
            // shows none either, so the recorded example appears for ordinary parameters only.
            if (p.isPassword())
                field->setEchoMode(QLineEdit::Password);
            else if (p.login.isEmpty())
                field->setPlaceholderText(p.example);
            handles << QString();
        }
        form->addRow(p.label.isEmpty() ? p.key : p.label, field);
        fields << field;
    }
    auto *buttons = new QDialogButtonBox(d);
    buttons->addButton(s.tx("RecipeList", "Cancel"), QDialogButtonBox::RejectRole);
    // Created without a parent: the button box takes ownership in addButton().
    auto *run = new FilledButton(s.tx("RecipeList", "Run"), accent());
    buttons->addButton(run, QDialogButtonBox::AcceptRole);
    run->setDefault(true);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    // The dialog is a child of the window and can still be open when this list is gone; accepting
    // it then starts nothing.
    QPointer<RecipeList> self(this);
    connect(d, &QDialog::accepted, this, [this, self, id, recipe, fields, handles] {
        QMap<QString, QString> values;
        // The dialog is deleted later, not during this signal, so the fields can still be read.
        // Typing " Seoul " for the key "city" passes on "Seoul"; a field left empty passes an
        // empty string, and its key is still in the map.
        for (int i = 0; i < recipe.params.size(); ++i)
            values.insert(recipe.params[i].key, handles[i].isEmpty() ? fields[i]->text().trimmed() : handles[i]);
        if (self)
            _provider.browserLocal().runRecipe(id, values);
    });
    d->open();
    // The cursor goes to the first field that can be typed in. When the vault fills them all, the
    // Run button gets the focus instead, so the macro can be started from the keyboard right away.
    const auto editable = std::find_if(fields.cbegin(), fields.cend(), [](QLineEdit *f) { return !f->isReadOnly(); });
    if (editable != fields.cend())
        (*editable)->setFocus();
    else
        run->setFocus();
}

// Nothing is removed here: the id is kept by the handler below, and Cancel or closing the dialog
// leaves the macro as it is.
void RecipeList::askDelete(const QString &id)
{
    QString title;
    for (const AutomationRecipe &r : _provider.browserLocal().recipeList())
        if (r.id == id)
            title = r.title;
    const S s = _provider.s();
    QDialog *d = dialogFrame(window(), s.tx("RecipeList", "Delete Macro"));
    d->setObjectName(QStringLiteral("recipeDeleteDialog"));
    auto *column = new QVBoxLayout(d);
    column->addWidget(new QLabel(s.tx("RecipeList", "Delete the macro \"%1\"?").arg(title), d));
    auto *buttons = new QDialogButtonBox(d);
    buttons->addButton(s.tx("RecipeList", "Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *remove = buttons->addButton(s.tx("RecipeList", "Delete"), QDialogButtonBox::AcceptRole);
    setTextColor(remove, QColor(0xEF, 0x44, 0x44));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    QPointer<RecipeList> self(this);
    // Captures the id and not the recipe, since the name is needed for the question only. As in
    // runRecipe(), the dialog may outlive the list.
    connect(d, &QDialog::accepted, this, [this, self, id] {
        if (self)
            _provider.browserLocal().deleteRecipe(id);
    });
    d->open();
}
