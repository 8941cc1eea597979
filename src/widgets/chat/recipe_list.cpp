#include "widgets/chat/recipe_list.h"

#include "l10n/strings.h"
#include "models/automation_recipe.h"
#include "providers/browser/browser_local_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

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
#include <QVBoxLayout>

namespace {

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

QDialog *dialogFrame(QWidget *parent, const QString &title)
{
    auto *d = new QDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(title);
    d->setStyleSheet(AppTheme::isDark ? QStringLiteral("QDialog{background:#181818;color:white;}")
                                      : QStringLiteral("QDialog{background:white;}"));
    // Wide enough for the title bar to show a macro's name.
    d->setMinimumWidth(360);
    return d;
}

} // namespace

RecipeList::RecipeList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent)
    : SidebarList(QString(), QString(), std::move(accent), parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("recipeList"));
    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("recipeHint"));
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QStringLiteral("color:#9ca3af;font-size:10px;"));
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->insertWidget(1, _hint);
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

QString RecipeList::summary(const AutomationRecipe &r) const
{
    const S s = _provider.s();
    QStringList parts{s.tx("RecipeList", "%1 steps").arg(r.steps.size())};
    if (!r.params.isEmpty())
        parts << s.tx("RecipeList", "%1 inputs").arg(r.params.size());
    if (r.runCount > 0)
        parts << s.tx("RecipeList", "%1 runs").arg(r.runCount);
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

void RecipeList::runRecipe(const QString &id)
{
    const QList<AutomationRecipe> all = _provider.browserLocal().recipes();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const AutomationRecipe &r) { return r.id == id; });
    if (it == all.cend())
        return;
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
    // The examples must not read as values already typed in.
    const bool dark = AppTheme::isDark;
    const QString fieldStyle =
        QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:6px;padding:5px 8px;}"
                       "QLineEdit:focus{border-color:%4;}")
            .arg(dark ? QStringLiteral("#222222") : QStringLiteral("white"),
                 dark ? QStringLiteral("#F3F4F6") : QStringLiteral("#111827"),
                 dark ? QStringLiteral("#3F3F46") : QStringLiteral("#D1D5DB"), accent().name());
    for (const RecipeParam &p : recipe.params) {
        auto *field = new QLineEdit(d);
        field->setStyleSheet(fieldStyle);
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, dark ? QColor(0x6B, 0x72, 0x80) : QColor(0x9C, 0xA3, 0xAF));
        field->setPalette(palette);
        field->setPlaceholderText(p.example);
        form->addRow(p.label.isEmpty() ? p.key : p.label, field);
        fields << field;
    }
    auto *buttons = new QDialogButtonBox(d);
    buttons->addButton(s.tx("RecipeList", "Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *run = buttons->addButton(s.tx("RecipeList", "Run"), QDialogButtonBox::AcceptRole);
    run->setDefault(true);
    run->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                                      "padding:6px 18px;font-weight:600;}")
                           .arg(accent().name()));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    QPointer<RecipeList> self(this);
    connect(d, &QDialog::accepted, this, [this, self, id, recipe, fields] {
        QMap<QString, QString> values;
        for (int i = 0; i < recipe.params.size(); ++i)
            values.insert(recipe.params[i].key, fields[i]->text().trimmed());
        if (self)
            _provider.browserLocal().runRecipe(id, values);
    });
    d->open();
    fields.first()->setFocus();
}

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
    remove->setStyleSheet(QStringLiteral("color:#EF4444;"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    QPointer<RecipeList> self(this);
    connect(d, &QDialog::accepted, this, [this, self, id] {
        if (self)
            _provider.browserLocal().deleteRecipe(id);
    });
    d->open();
}
