/*
 * Lists the files kept by the provider's file storage as cards and lets the user open or delete
 * them. refresh() runs from the constructor and again on the provider's changed signal; it
 * switches between an empty notice and the scrolled cards, and replaces the cards when their
 * signature differs. A card paints itself and hands clicks and menu choices to the panel. There
 * openFile() checks the path before passing it to the desktop, and confirmDelete() asks first and
 * then has the chat controller delete by id.
 */
#include "widgets/chat/saved_files_panel.h"

#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/files/file_storage_service.h"
#include "theme/app_theme.h"
#include "utils/log.h"
#include "utils/url_utils.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"

#include <QDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
const QColor kGrey(0x9C, 0xA3, 0xAF);
const QColor kBlue(0x25, 0x63, 0xEB);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kTeal(0x14, 0xB8, 0xA6);
constexpr int kTileSize = 40;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A page with a folded corner; "PDF" across it for a PDF.
void paintDocument(QPainter &p, const QRectF &r, const QColor &color, bool pdf)
{
    // Sizes are shares of the rectangle, so the drawing scales with it. A card passes 16 x 22 px,
    // which makes the fold 4.8 px.
    const qreal fold = r.width() * 0.3;
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(page);
    // The outline above cuts the corner off diagonally; these two strokes add the flap that is
    // folded over.
    p.drawPolyline(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                              QPointF(r.right(), r.top() + fold)}));
    if (pdf) {
        QFont f = AppTheme::font(7, QFont::Black);
        p.setFont(f);
        p.setPen(color);
        // The text box is 2 px wider than the page on each side, which gives the three letters
        // more room than the narrow page has.
        p.drawText(QRectF(r.left() - 2, r.center().y() - 2, r.width() + 4, r.height() / 2), Qt::AlignCenter,
                   QStringLiteral("PDF"));
    } else {
        for (int i = 0; i < 3; ++i) {
            // Three text lines at 45, 61 and 77 percent of the height, which is about 9.9, 13.4
            // and 16.9 px down a 22 px page.
            const qreal y = r.top() + r.height() * (0.45 + 0.16 * i);
            p.drawLine(QPointF(r.left() + r.width() * 0.22, y), QPointF(r.right() - r.width() * 0.22, y));
        }
    }
}

void paintFolder(QPainter &p, const QRectF &r, const QColor &color)
{
    QPainterPath folder;
    // The tab covers 40 percent of the width, and the body starts two tabH below the top, joined
    // to the tab by a slanted edge. In the 48 x 42 px area of the empty notice the tab is 19.2 px
    // wide and the body starts 13.4 px down.
    const qreal tabW = r.width() * 0.4;
    const qreal tabH = r.height() * 0.16;
    folder.moveTo(r.left(), r.top() + tabH);
    folder.lineTo(r.left(), r.bottom());
    folder.lineTo(r.right(), r.bottom());
    folder.lineTo(r.right(), r.top() + tabH * 2);
    folder.lineTo(r.left() + tabW + tabH, r.top() + tabH * 2);
    folder.lineTo(r.left() + tabW, r.top());
    folder.lineTo(r.left(), r.top());
    folder.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(folder);
}

// An entry of a card's menu in its own colour (the delete entry is red).
QWidgetAction *menuEntry(QMenu *menu, const QString &text, const QColor &color)
{
    // A plain menu action has no text colour of its own, so the entry is a widget that paints
    // itself. The action still carries the text and the triggered signal, and callers connect to
    // it as to an ordinary one.
    auto *action = new QWidgetAction(menu);
    action->setText(text);
    auto *entry = new TapBox(menu);
    entry->setMinimumSize(120, 30);
    entry->setPainter([text, color](QPainter &p, const TapBox &box) {
        if (box.isHovered())
            p.fillRect(box.rect(), withAlpha(kGrey, 0.15));
        p.setFont(AppTheme::font(13, QFont::Medium));
        p.setPen(color);
        p.drawText(QRectF(box.rect()).adjusted(14, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    });
    // The menu closes first, so it is gone before the action opens anything. This menu deletes
    // itself on close, but that deletion is deferred, so the action, its child, still exists when
    // it is triggered.
    entry->setOnTap([action, menu] {
        menu->close();
        action->trigger();
    });
    action->setDefaultWidget(entry);
    menu->addAction(action);
    return action;
}
} // namespace

// ---------------------------------------------------------------- card

FileCard::FileCard(SavedFilesPanel &panel, const SavedFile &file, bool korean, QWidget *parent)
    : QWidget(parent)
    , _panel(panel)
    , _file(file)
    , _korean(korean)
    , _menuButton(new TapBox(this))
{
    setObjectName(QStringLiteral("savedFileCard"));
    setCursor(Qt::PointingHandCursor);
    // The extra 14 px make room for the source line that paintEvent() adds when there is a
    // description.
    setFixedHeight(file.sourceDescription ? 78 : 64);
    if (file.isImage()) {
        // The picture is read and decoded here, once per card, so painting never touches the disk.
        // A file that cannot be decoded gets the broken picture tile instead.
        const QImage img(file.filePath);
        _tile = img.isNull() ? Tile::brokenPicture : Tile::picture;
        // Kept at twice the tile size so that it stays sharp on high-density screens. Expanding
        // means the shorter side reaches 80 px: a 400 x 200 image becomes 160 x 80, and the
        // overhang is cut off when painting.
        if (!img.isNull())
            _picture = img.scaled(kTileSize * 2, kTileSize * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    } else {
        _tile = file.isPdf() ? Tile::pdf : Tile::document;
    }
    _menuButton->setObjectName(QStringLiteral("savedFileMenuButton"));
    _menuButton->setFixedSize(28, 28);
    _menuButton->setPainter([](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        if (box.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(kGrey, 0.15));
            p.drawRoundedRect(QRectF(box.rect()), 7, 7);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kGrey);
        const QPointF c = QRectF(box.rect()).center();
        // Three dots, 5 px apart, above, on and below the centre.
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(c + QPointF(0, i * 5), 1.6, 1.6);
    });
    _menuButton->setOnTap([this] { showMenu(); });
}

// Opens the menu without waiting for a choice. The returned pointer is good until the menu closes,
// as it then deletes itself.
QMenu *FileCard::showMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("savedFileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    QAction *open = menuEntry(menu, S::of(_korean).tx("SavedFilesPanel", "Open"), theme.mainText);
    QAction *remove = menuEntry(menu, S::of(_korean).tx("SavedFilesPanel", "Delete"), kRed);
    // The card may be rebuilt while the menu is up: the entries carry the
    // file, not the card.
    SavedFilesPanel *panel = &_panel;
    const SavedFile file = _file;
    // The panel is the receiver, so the connection does not depend on the card, and the file
    // record is copied into the handler.
    connect(open, &QAction::triggered, panel, [panel, file] { panel->openFile(file); });
    connect(remove, &QAction::triggered, panel, [panel, file] { panel->confirmDelete(file); });
    menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
    return menu;
}

void FileCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card has no layout, so the button is placed by hand at each resize: on a card 400 px
    // wide and 64 px high it lands at (362, 18). paintEvent() takes the text's right limit from
    // this position.
    _menuButton->move(width() - 10 - _menuButton->width(), (height() - _menuButton->height()) / 2);
}

void FileCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Opening is started and not awaited, so the event handler returns without waiting for the
    // desktop. Letting go outside the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _panel.openFile(_file);
}

void FileCard::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::isDark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 18) : QColor(0xE5, 0xE7, 0xEB), 1));
    p.setBrush(dark ? QColor(0x18, 0x18, 0x18) : QColor(Qt::white));
    // Moving the edge in by half a pixel puts the 1 px border on whole pixels and keeps it inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF tile(12, (height() - kTileSize) / 2.0, kTileSize, kTileSize);
    const QColor typeColor = _tile == Tile::pdf ? kRed : (_tile == Tile::document ? kBlue : kTeal);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(typeColor, 0.1));
    p.drawPath(tileShape);
    switch (_tile) {
    case Tile::picture: {
        // The clip must be undone by restore(), or the texts painted afterwards would be cut to
        // the tile as well.
        p.save();
        p.setClipPath(tileShape);
        // Scales to cover the tile, not to fit in it: a stored 160 x 80 picture is drawn at 80 x
        // 40 around the centre, and the clip removes 20 px on each side.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(tile.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), _picture);
        p.restore();
        break;
    }
    case Tile::brokenPicture:
        GlyphIcon::paint(p, tile.adjusted(10, 10, -10, -10), GlyphIcon::Kind::image, kTeal);
        break;
    case Tile::pdf:
        paintDocument(p, tile.adjusted(12, 9, -12, -9), kRed, true);
        break;
    case Tile::document:
        paintDocument(p, tile.adjusted(12, 9, -12, -9), kBlue, false);
        break;
    }

    const qreal left = tile.right() + 12;
    // The text runs from x 64 to 8 px before the menu button: 362 - 8 - 64 = 290 px on a 400 px
    // card. On a very narrow card the limit of 0 keeps the width from going negative.
    const qreal textW = std::max<qreal>(0, _menuButton->x() - 8 - left);
    const int lines = _file.sourceDescription ? 3 : 2;
    // Centres the text block, an 18 px name and 15 px for each further line. Two lines take 33 px
    // and start at 15.5 in a 64 px card; three take 48 px and start at 15 in a 78 px one.
    qreal y = (height() - (18 + 15 * (lines - 1))) / 2.0;
    const QFont name = AppTheme::font(13, QFont::DemiBold);
    p.setFont(name);
    p.setPen(AppTheme::current(dark).mainText);
    p.drawText(QRectF(left, y, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(name).elidedText(_file.fileName, Qt::ElideRight, textW));
    y += 18;
    const QFont small = AppTheme::font(10);
    p.setFont(small);
    p.setPen(kGrey);
    const QString size = _file.sizeLabel();
    const qreal sizeW = QFontMetricsF(small).horizontalAdvance(size);
    p.drawText(QRectF(left, y, sizeW + 1, 15), Qt::AlignLeft | Qt::AlignVCenter, size);
    // The date follows 10 px after the measured size label, so it moves with the label's length.
    p.drawText(QRectF(left + sizeW + 10, y, std::max<qreal>(0, textW - sizeW - 10), 15),
               Qt::AlignLeft | Qt::AlignVCenter, SavedFilesPanel::dateLabel(_file.savedAt));
    y += 15;
    if (_file.sourceDescription) {
        p.setPen(kBlue);
        p.drawText(QRectF(left, y, textW, 15), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(small).elidedText(*_file.sourceDescription, Qt::ElideRight, textW));
    }
}

// ---------------------------------------------------------------- panel

SavedFilesPanel::SavedFilesPanel(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("savedFilesPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("savedFilesEmpty"));
    auto *emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->addStretch(1);
    auto *folder = new TapBox(_empty);
    // The folder is decoration: a TapBox is used for its painter alone.
    folder->setInteractive(false);
    folder->setFixedSize(56, 56);
    folder->setPainter([](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        paintFolder(p, QRectF(box.rect()).adjusted(4, 8, -4, -6), withAlpha(kGrey, 0.3));
    });
    emptyColumn->addWidget(folder, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(10);
    _emptyTitle = new QLabel(_empty);
    _emptyTitle->setObjectName(QStringLiteral("savedFilesEmptyTitle"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptyHint = new QLabel(_empty);
    _emptyHint->setObjectName(QStringLiteral("savedFilesEmptyHint"));
    _emptyHint->setAlignment(Qt::AlignCenter);
    _emptyHint->setWordWrap(true);
    emptyColumn->addWidget(_emptyTitle);
    emptyColumn->addWidget(_emptyHint);
    emptyColumn->addStretch(1);
    outer->addWidget(_empty, 1);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(_scroll);
    content->setObjectName(QStringLiteral("savedFilesCards"));
    content->setStyleSheet(QStringLiteral("#savedFilesCards { background: transparent; }"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(4, 4, 4, 4);
    _column->setSpacing(8);
    // The stretch stays last and takes up the spare height, which keeps a few cards at the top.
    // refresh() has to insert new cards ahead of it.
    _column->addStretch(1);
    _scroll->setWidget(content);
    // Without a fill of its own the viewport lets the panel's themed background show through.
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll, 1);

    connect(&_provider, &ZarvoProvider::changed, this, &SavedFilesPanel::refresh);
    refresh();
}

// Returns as soon as the dialog is shown. The dialog owns the panel and deletes itself on closing,
// so callers must not keep the pointer. Its title and palette are set once here, while the panel
// inside updates its own in refresh().
QDialog *SavedFilesPanel::showInDialog(ZarvoProvider &provider, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("savedFilesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    dialog->setPalette(theme.palette());
    dialog->setAutoFillBackground(true);
    const bool korean = provider.locale() == AppLocale::ko;
    dialog->setWindowTitle(S::of(korean).tx("SavedFilesPanel", "Saved Files"));
    dialog->resize(440, 520);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new SavedFilesPanel(provider, dialog), 1);
    dialog->open();
    return dialog;
}

bool SavedFilesPanel::isKorean() const { return _provider.locale() == AppLocale::ko; }

// Asks whether the notice was hidden explicitly, so the answer also holds while the panel itself
// is not on screen; isVisible() would be false then.
bool SavedFilesPanel::showsEmptyState() const { return !_empty->isHidden(); }

// Month and day are not padded, hours and minutes are: 5 March at 9:07 gives "3/5 09:07".
QString SavedFilesPanel::dateLabel(const QDateTime &savedAt)
{
    const QDate d = savedAt.date();
    const QTime t = savedAt.time();
    return QStringLiteral("%1/%2 %3:%4")
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

void SavedFilesPanel::refresh()
{
    const QList<SavedFile> files = _provider.fileStorage().savedFiles();
    const bool korean = isKorean();
    const bool dark = AppTheme::isDark;
    // The cards are rebuilt only when what they show changed: a
    // notification about anything else leaves an open menu alone.
    QString signature = QString::number(korean) + QString::number(dark);
    // Ids and paths are joined in list order, so a reordered list counts as changed too. With
    // Korean on, dark off and one file a1 at /x/a.png the signature is "10|a1:/x/a.png".
    for (const SavedFile &f : files)
        signature += QLatin1Char('|') + f.id + QLatin1Char(':') + f.filePath;
    const ThemeData theme = AppTheme::current(dark);
    setPalette(theme.palette());
    setAutoFillBackground(true);
    _emptyTitle->setText(S::of(korean).tx("SavedFilesPanel", "No saved files"));
    _emptyTitle->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(theme.secondaryText.name()));
    _emptyHint->setText(
        S::of(korean).tx("SavedFilesPanel", "Files attached in AI chat will be saved here"));
    _emptyHint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kGrey.name()));
    // Exactly one of the two shares of the layout is shown. This and the texts above are set on
    // every call, before the early return, because they are cheap and do not disturb an open menu.
    _empty->setVisible(files.isEmpty());
    _scroll->setVisible(!files.isEmpty());
    if (signature == _shownSignature)
        return;
    _shownSignature = signature;
    for (FileCard *card : std::as_const(_cards)) {
        // Hidden at once so that old and new cards never show together, but deleted later, since
        // this may be running inside an event of one of them.
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    for (const SavedFile &f : files) {
        auto *card = new FileCard(*this, f, korean, _column->parentWidget());
        // The index counts new cards only. They go to the front of the column in list order, ahead
        // of old hidden cards still awaiting deletion and ahead of the stretch.
        _column->insertWidget(int(_cards.size()), card);
        _cards.append(card);
    }
}

// The record is taken by value because a coroutine can go on after its caller has returned, when a
// reference might no longer be valid.
QCoro::Task<> SavedFilesPanel::openFile(SavedFile file)
{
    // The manifest is data on disk: only a file that really sits in the
    // store's folder is handed to the desktop, and only to be opened by
    // the application for its type; a file someone made executable is not.
    const FileStorageService &store = _provider.fileStorage();
    if (!store.holdsFile(file.filePath)) {
        zlog("SavedFiles", QStringLiteral("Open error: not a file of the store: ") + file.filePath);
        co_return;
    }
    constexpr auto exec = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // One execute bit, for owner, user, group or others, is enough to refuse. A refusal is written
    // to the log, and nothing is shown in the panel.
    if (QFileInfo(file.filePath).permissions() & exec) {
        zlog("SavedFiles", QStringLiteral("Open error: executable file not opened: ") + file.filePath);
        co_return;
    }
    // The panel may be gone by the time this resumes; what follows uses the returned error alone
    // and no member.
    const std::optional<QString> error = co_await openLocalFile(file.filePath);
    if (error)
        zlog("SavedFiles", QStringLiteral("Open error: ") + *error);
}

// Shows the question and returns at once; the deletion hangs on the Delete button's handler. The
// file is read during this call only, so the reference need not outlive it.
QDialog *SavedFilesPanel::confirmDelete(const SavedFile &file)
{
    const bool korean = isKorean();
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("savedFileDeleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(theme.palette());
    dialog->setAutoFillBackground(true);
    dialog->setWindowTitle(S::of(korean).tx("SavedFilesPanel", "Delete File"));
    dialog->setMinimumWidth(320);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);
    const QString question = S::of(korean).tx("SavedFilesPanel", "Delete \"%1\"?").arg(file.fileName);
    auto *message = new QLabel(question, dialog);
    message->setObjectName(QStringLiteral("savedFileDeleteMessage"));
    // A file name can contain anything, so it is shown literally: "<b>a</b>.txt" must not turn
    // into bold text.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(theme.mainText.name()));
    column->addWidget(message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(S::of(korean).tx("SavedFilesPanel", "Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("savedFileDeleteCancel"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                         " padding: 7px 12px; }")
                              .arg(theme.secondaryText.name()));
    auto *confirm = new QPushButton(S::of(korean).tx("SavedFilesPanel", "Delete"), dialog);
    confirm->setObjectName(QStringLiteral("savedFileDeleteConfirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                          " padding: 7px 16px; font-weight: 600; }")
                               .arg(kRed.name()));
    for (QPushButton *b : {cancel, confirm}) {
        // Push buttons in a dialog are auto-default otherwise, and one of them would answer the
        // Enter key. With this off, the dialog does not choose Delete for Enter.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The handler holds the provider and the id and is bound to the dialog, not to the panel. It
    // therefore still works if the panel has gone in the meantime, but the provider has to outlive
    // the dialog.
    ZarvoProvider *provider = &_provider;
    const QString id = file.id;
    connect(confirm, &QPushButton::clicked, dialog, [dialog, provider, id] {
        // Started, not awaited: the dialog closes at once and the list
        // follows the store's answer.
        provider->chat().deleteStoredFile(id);
        dialog->accept();
    });
    dialog->open();
    return dialog;
}
