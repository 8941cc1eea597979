/*
 * Provides the dialogs for adding, editing and deleting a workspace, on a common base that closes
 * when the user presses elsewhere in the application. The base watches mouse presses through an
 * application-wide event filter and supplies the buttons and the way to show the window. The
 * derived dialogs collect the answer and, when confirmed, call the provider's workspace controller
 * themselves before accepting, so whoever opens them has nothing left to store. Dialogs delete
 * themselves on closing and must therefore be created on the heap.
 */
#include "widgets/workspace/workspace_dialog.h"

#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kDeleteRed(0xEF, 0x44, 0x44);

// The text color is taken from the theme in force when the label is made.
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;")
                             .arg(AppTheme::current(AppTheme::isDark).secondaryText.name()));
    return label;
}

} // namespace

// The event filter is installed here and not in present(), so it already sees events while the
// dialog is hidden; eventFilter() checks isVisible() for that reason.
RailDialog::RailDialog(QWidget *parent)
    : QDialog(parent)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setPalette(theme.palette());
    setAutoFillBackground(true);
    // Not modal: a press outside must reach this dialog's filter to dismiss it.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    qApp->installEventFilter(this);
}

// The application would otherwise go on offering events to this object while it is being taken
// apart.
RailDialog::~RailDialog()
{
    qApp->removeEventFilter(this);
}

// Clears the result of an earlier showing first, then shows the window without blocking. raise()
// and activateWindow() bring it to the front with keyboard focus, so typing goes to the field that
// was given focus during construction.
void RailDialog::present()
{
    setResult(0);
    show();
    raise();
    activateWindow();
}

// fill counts only when filled is true; the Cancel buttons pass an empty color, and their text
// takes the theme's secondary color instead.
QPushButton *RailDialog::makeButton(const QString &text, bool filled, const QColor &fill)
{
    auto *button = new QPushButton(text, this);
    // Enter in a field must not press a button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    if (filled)
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                             " padding: 7px 16px; font-weight: 600; }")
                                  .arg(fill.name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                             " padding: 7px 12px; }")
                                  .arg(theme.secondaryText.name()));
    return button;
}

// Treats a press on a widget outside this dialog as Cancel. Presses on the dialog itself or its
// children fall through to normal handling, so fields and buttons keep working.
bool RailDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events for every object in the application, and one press can also be
    // delivered to a window object that is not a widget. The isWidgetType() test is what makes the
    // static_cast below valid.
    if (event->type() == QEvent::MouseButtonPress && isVisible() && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w != this && !isAncestorOf(w) && w->window() != this) {
            reject();
            // Swallows the press, so the click that dismisses the dialog does not also activate
            // whatever lies under the pointer.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- add / edit

QList<QPair<QString, QString>> WorkspaceDialog::presets(const S &s)
{
    // QT_TRANSLATE_NOOP only marks the texts for the translation tools and leaves the literals as
    // they are; tx() looks them up at run time below. Both places must use the same
    // "WorkspaceDialog" context, or the lookup finds nothing.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("WorkspaceDialog", "School robot project"),
        QT_TRANSLATE_NOOP("WorkspaceDialog", "Google hackathon"),
        QT_TRANSLATE_NOOP("WorkspaceDialog", "School assignments (cycle · web-agent)"),
        QT_TRANSLATE_NOOP("WorkspaceDialog", "Startup course"),
        QT_TRANSLATE_NOOP("WorkspaceDialog", "Investing"),
        QT_TRANSLATE_NOOP("WorkspaceDialog", "Schedule"),
    };
    // Matched to names by position, so the two arrays need the same order and length, and the loop
    // bound of 6 has to change with them.
    static const char *const icons[] = {"🤖", "🚀", "📚", "💡", "📈", "🗓️"};
    QList<QPair<QString, QString>> list;
    for (int i = 0; i < 6; ++i)
        list.append({QString::fromUtf8(icons[i]), s.tx("WorkspaceDialog", names[i])});
    return list;
}

// Whether a page is given decides the mode for the dialog's whole life: with one it edits that
// page, without one it adds a new workspace. The title, the preset chips, the confirm button's
// caption and confirm() all depend on it. The page is kept by value, so it remains valid even if
// the controller's own list changes meanwhile.
WorkspaceDialog::WorkspaceDialog(ZarvoProvider &provider, std::optional<MemoPage> page, QWidget *parent)
    : RailDialog(parent)
    , _provider(provider)
    , _page(std::move(page))
{
    const S s = _provider.s();
    setObjectName(QStringLiteral("workspaceDialog"));
    setWindowTitle(titleText());
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);

    _title = new QLabel(titleText(), this);
    _title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(theme.mainText.name()));
    column->addWidget(_title);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(4);
    _icon = new QLineEdit(this);
    _icon->setObjectName(QStringLiteral("iconField"));
    _icon->setPlaceholderText(QStringLiteral("🤖"));
    _icon->setAlignment(Qt::AlignCenter);
    _icon->setFixedWidth(64);
    QFont big = _icon->font();
    big.setPixelSize(20);
    _icon->setFont(big);
    _name = new QLineEdit(this);
    _name->setObjectName(QStringLiteral("nameField"));
    _name->setPlaceholderText(s.tx("WorkspaceDialog", "e.g. Google hackathon"));
    _name->setMinimumWidth(260);
    fields->addWidget(fieldLabel(s.tx("WorkspaceDialog", "Icon"), this), 0, 0);
    fields->addWidget(fieldLabel(s.tx("WorkspaceDialog", "Workspace name"), this), 0, 1);
    fields->addWidget(_icon, 1, 0);
    fields->addWidget(_name, 1, 1);
    column->addLayout(fields);

    if (_page) {
        _name->setText(WorkspaceColors::displayName(*_page, _provider.s()));
        // A page without an emoji leaves the field empty, and the placeholder shows through.
        _icon->setText(_page->emoji.value_or(QString()));
    } else {
        column->addWidget(fieldLabel(s.tx("WorkspaceDialog", "Quick setup"), this));
        auto *chips = new QGridLayout;
        chips->setSpacing(6);
        int i = 0;
        for (const auto &[icon, name] : presets(s)) {
            auto *chip = new QPushButton(icon + QLatin1Char(' ') + name, this);
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                               " border-radius: 14px; padding: 5px 10px; text-align: left; }")
                                    .arg(theme.card.name(), theme.mainText.name(), theme.cardBorder.name()));
            // Copies the pair into the lambda, since the list being looped over is a temporary
            // that is gone once the loop ends. The captures are written out as icon = icon because
            // a structured binding cannot be captured plainly before C++20. A chip only fills the
            // fields; nothing is stored until the user confirms.
            connect(chip, &QPushButton::clicked, this, [this, icon = icon, name = name] {
                _icon->setText(icon);
                _name->setText(name);
            });
            // Fills two columns row by row: chip 3 goes to row 3 / 2 = 1 and column 3 % 2 = 1, so
            // six chips make three rows.
            chips->addWidget(chip, i / 2, i % 2);
            _chips.append(chip);
            ++i;
        }
        column->addLayout(chips);
    }

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = makeButton(s.tx("WorkspaceDialog", "Cancel"), false, {});
    _confirm = makeButton(_page ? s.tx("WorkspaceDialog", "Save") : s.tx("WorkspaceDialog", "Add"), true,
                          AppTheme::accentBlue);
    actions->addWidget(_cancel);
    actions->addWidget(_confirm);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &WorkspaceDialog::confirm);
    // Typing can start with the name at once, although the icon field comes first in the grid.
    _name->setFocus();
}

// Called from the constructor for both the window title and the heading, which works because _page
// is set in the initializer list.
QString WorkspaceDialog::titleText() const
{
    const S s = _provider.s();
    return _page ? s.tx("WorkspaceDialog", "Edit workspace") : s.tx("WorkspaceDialog", "Add workspace");
}

// Stores the answer and closes. Both texts are trimmed first, so a field with only spaces counts
// as blank.
void WorkspaceDialog::confirm()
{
    const QString name = _name->text().trimmed();
    const QString icon = _icon->text().trimmed();
    WorkspaceController &ws = _provider.workspaces();
    if (!_page) {
        // With both fields blank no workspace is added, yet the dialog still closes as accepted,
        // so acceptance alone does not prove that something was created. One field is enough: an
        // icon by itself gets the name "New workspace", and a name by itself is added with no
        // icon, as nullopt and not as an empty string. For example, "  Lab " with a blank icon is
        // added as "Lab" and nullopt.
        if (!name.isEmpty() || !icon.isEmpty())
            ws.addWorkspace(name.isEmpty() ? _provider.s().tx("WorkspaceDialog", "New workspace") : name,
                            icon.isEmpty() ? std::nullopt : std::optional<QString>(icon));
    } else {
        // Passes the trimmed texts on even when they are blank; the page is found by its id, not
        // by the name that may just have been edited.
        ws.updateWorkspaceMeta(_page->id, icon, name);
    }
    accept();
}

// ---------------------------------------------------------------- delete

WorkspaceDeleteDialog::WorkspaceDeleteDialog(ZarvoProvider &provider, MemoPage page, QWidget *parent)
    : RailDialog(parent)
    , _provider(provider)
    , _page(std::move(page))
{
    // Keeps its own copy of the page, so the title shown and the id removed belong together even
    // if the workspaces change while the question is open.
    const S s = _provider.s();
    setObjectName(QStringLiteral("workspaceDeleteDialog"));
    setWindowTitle(s.tx("WorkspaceDialog", "Delete workspace"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    auto *title = new QLabel(s.tx("WorkspaceDialog", "Delete workspace"), this);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);
    // The stored title, not the display name: the user sees exactly what goes.
    _message = new QLabel(s.tx("WorkspaceDialog",
                               "The workspace \"%1\" and its notes, schedules, chats and bookmarks will be deleted. "
                               "Continue?")
                              .arg(_page.title),
                          this);
    _message->setWordWrap(true);
    // Without this, QLabel would guess the format, and a title containing markup could be rendered
    // as rich text rather than shown letter by letter.
    _message->setTextFormat(Qt::PlainText);
    // With word wrap on, a long title makes the dialog taller instead of wider.
    _message->setMaximumWidth(360);
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    column->addWidget(_message);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = makeButton(s.tx("WorkspaceDialog", "Cancel"), false, {});
    _delete = makeButton(s.tx("WorkspaceDialog", "Delete"), true, kDeleteRed);
    actions->addWidget(_cancel);
    actions->addWidget(_delete);
    column->addLayout(actions);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_delete, &QPushButton::clicked, this, &WorkspaceDeleteDialog::confirm);
}

// Returns the label's text, so it is exactly the sentence on screen, title included.
QString WorkspaceDeleteDialog::message() const
{
    return _message->text();
}

// Runs only from the Delete button; Cancel and a press outside both end in reject() and leave the
// workspace alone. The removal is requested before accept(), so anyone listening for acceptance is
// told after the controller has been called.
void WorkspaceDeleteDialog::confirm()
{
    _provider.workspaces().removeWorkspace(_page.id);
    accept();
}
