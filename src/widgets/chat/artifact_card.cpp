/*
 * Draws the card of one artifact and runs its download. A left click on the card starts
 * _onDownload, which sets the state fields, awaits the downloader and stores the path, the error
 * or the opener result; place() and paintEvent turn those fields and cardRect() into what is seen.
 * When a download starts or ends, place() runs before update(), because painting reads the folder
 * button's position and visibility. The card can be deleted while a coroutine waits, so both
 * coroutines check a QPointer before they touch members again.
 */
#include "widgets/chat/artifact_card.h"

#include "providers/chat/chat_controller.h"
#include "services/chat/artifact_download.h"
#include "utils/url_utils.h"
#include "utils/log.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/spinner.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPointer>

#include <exception>

namespace {
QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

const QColor kGreen(0x22, 0xC5, 0x5E);
const QColor kRed(0xEF, 0x44, 0x44);
// Saved, yet not opened: not a failure of the download, not a success either.
const QColor kAmber(0xD9, 0x82, 0x2B);
// Side lengths in pixels of the icon tile and of the action square. place() and paintEvent share
// kAction, which keeps the spinner and the folder button lined up with the painted square.
constexpr int kTile = 40;
constexpr int kAction = 34;
} // namespace

// Only the fallback colour depends on dark. The Word, Excel, PowerPoint and PDF labels are fixed
// text, while the other labels are looked up in the language of s.
ArtifactStyle ArtifactStyle::forKind(const QString &kind, bool dark, const S &s)
{
    if (kind == QLatin1String("word") || kind == QLatin1String("docx"))
        return {QColor(0x2A, 0x5A, 0xE2), ChatGlyph::Kind::document, QStringLiteral("Word")};
    if (kind == QLatin1String("excel") || kind == QLatin1String("xlsx"))
        return {QColor(0x21, 0xA3, 0x66), ChatGlyph::Kind::table, QStringLiteral("Excel")};
    if (kind == QLatin1String("pptx") || kind == QLatin1String("powerpoint"))
        return {QColor(0xD2, 0x47, 0x26), ChatGlyph::Kind::slides, QStringLiteral("PowerPoint")};
    if (kind == QLatin1String("pdf"))
        return {QColor(0xE5, 0x25, 0x2A), ChatGlyph::Kind::pdfPage, QStringLiteral("PDF")};
    if (kind == QLatin1String("hwp"))
        return {QColor(0x1F, 0x75, 0xC4), ChatGlyph::Kind::book, s.tx("ArtifactCard", "HWP")};
    if (kind == QLatin1String("convert"))
        return {QColor(0x7E, 0x5B, 0xEF), ChatGlyph::Kind::swap, s.tx("ArtifactCard", "Convert")};
    return {dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3), ChatGlyph::Kind::file, s.tx("ArtifactCard", "File")};
}

QString ArtifactCard::shownName(const ArtifactToken &token, const S &s)
{
    if (!token.fileName.isEmpty())
        return token.fileName;
    // Kind "pdf" with id "a1b2c3d4" gives "PDF_a1b2c3", with no extension added. Only the label is
    // used here, so the false passed for dark has no effect.
    return ArtifactStyle::forKind(token.kind, false, s).label + QLatin1Char('_') + token.id.left(6);
}

QString ArtifactCard::shownName() const { return shownName(_token, _provider.s()); }

ArtifactCard::ArtifactCard(ZarvoProvider &provider, ArtifactToken token, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _token(std::move(token))
{
    setObjectName(QStringLiteral("artifactCard"));
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    _spinner = new Spinner(18, ArtifactStyle::forKind(_token.kind, provider.isDarkMode(), provider.s()).color, this);
    _spinner->hide();
    // Opens the folder the file was saved in, with the desktop's file
    // manager; shown once the file is there.
    _showInFolder = new QPushButton(this);
    _showInFolder->setObjectName(QStringLiteral("artifactShowInFolder"));
    _showInFolder->setFlat(true);
    _showInFolder->setCursor(Qt::PointingHandCursor);
    _showInFolder->setFont(AppTheme::font(11, QFont::DemiBold));
    _showInFolder->hide();
    // The coroutine starts at once and runs on after its task object is dropped, so nothing here
    // waits for it.
    connect(_showInFolder, &QPushButton::clicked, this, [this] { _showFolder(); });
    setMinimumHeight(kCardHeight);
}

QString ArtifactCard::savedLine() const
{
    if (!_savedPath)
        return {};
    const S s = _provider.s();
    // The name line shows the name it was saved under; this line, where.
    QString shown = QDir::toNativeSeparators(QFileInfo(*_savedPath).absolutePath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    // With home "/home/user", "/home/user/Documents" becomes "~/Documents". The separator in the
    // test keeps "/home/user2" from being shortened as well.
    if (shown == home || shown.startsWith(home + QDir::separator()))
        shown = QStringLiteral("~") + shown.mid(home.size());
    // A folder that failed to open comes before the missing opener, since it answers the user's
    // latest press.
    if (_folderUnopened)
        return s.tx("ArtifactCard", "No app opens the folder here · saved in %1").arg(shown);
    return _noOpener ? s.tx("ArtifactCard", "No app opens it here · saved in %1").arg(shown)
                     : s.tx("ArtifactCard", "Saved in %1").arg(shown);
}

QCoro::Task<> ArtifactCard::_showFolder()
{
    if (!_savedPath)
        co_return;
    // The card may be deleted while the file manager is being started; the pointer is then null
    // and no member is touched.
    QPointer<ArtifactCard> self(this);
    const std::optional<QString> error = co_await openLocalFile(QFileInfo(*_savedPath).absolutePath());
    if (!self)
        co_return;
    if (error)
        zlog("ArtifactCard", QStringLiteral("Show in folder failed: ") + *error);
    // Said on the card, where the user pressed: a silent button reads as broken.
    _folderUnopened = error.has_value();
    // The flag follows the latest press, so a later success takes the folder message away again.
    update();
}

QRect ArtifactCard::cardRect() const
{
    // A widget 600 wide gives min(460, 572) = 460, and one 300 wide gives 272. The height is 66,
    // starting 2 pixels down, which leaves 2 pixels free below at the minimum height of 70.
    return QRect(kSide, 2, std::min(kMaxWidth, width() - 2 * kSide), kCardHeight - 4);
}

void ArtifactCard::place()
{
    const QRect card = cardRect();
    // Centres the spinner on the action square, which paintEvent leaves out during a download.
    _spinner->move(card.right() - 12 - kAction / 2 - _spinner->width() / 2, card.center().y() - _spinner->height() / 2);
    // On the saved line, left of the done mark.
    _showInFolder->setText(_provider.s().tx("ArtifactCard", "Show in folder"));
    _showInFolder->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                     .arg(ArtifactStyle::forKind(_token.kind, _provider.isDarkMode(), _provider.s()).color.name()));
    _showInFolder->adjustSize();
    // Repeats paintEvent's three-line layout: the text starts 27 above the centre and two steps of
    // 18 follow, so the saved line begins 9 below the centre. A change to either place must be
    // made in the other, or the button leaves its line.
    const int savedLineTop = card.center().y() - 27 + 36;
    _showInFolder->move(card.right() - 12 - kAction - 10 - _showInFolder->width(),
                        savedLineTop + (16 - _showInFolder->height()) / 2);
    // During a repeated download an earlier path is still set, so the second condition is what
    // hides the button.
    _showInFolder->setVisible(_savedPath.has_value() && !_downloading);
}

void ArtifactCard::resizeEvent(QResizeEvent *) { place(); }

void ArtifactCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = _provider.isDarkMode();
    const ArtifactStyle style = ArtifactStyle::forKind(_token.kind, dark, _provider.s());
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // A soft shadow in the kind's colour.
    p.setPen(Qt::NoPen);
    // Three shapes with opacity 0.1, 0.05 and about 0.033 reach 1, 2 and 3 pixels below the card
    // and 0, 1 and 2 past its sides. They are painted first, so the card body covers their middle.
    for (int i = 1; i <= 3; ++i) {
        p.setBrush(alpha(style.color, 0.1 / i));
        p.drawRoundedRect(card.adjusted(-i + 1, 0, i - 1, i), 12 + i, 12 + i);
    }
    p.setPen(QPen(alpha(style.color, 0.35), 1));
    p.setBrush(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF3, 0xF4, 0xF6));
    p.drawRoundedRect(card, 12, 12);

    const QRectF tile(card.left() + 12, card.center().y() - kTile / 2.0, kTile, kTile);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(style.color, 0.15));
    p.drawRoundedRect(tile, 10, 10);
    ChatGlyph::paint(p, tile.adjusted(10, 10, -10, -10), style.icon, style.color);

    const qreal left = tile.right() + 12;
    // Text ends 10 pixels before the action square, also while the spinner stands in its place.
    const qreal right = card.right() - 12 - kAction - 10;
    const QString saved = savedLine();
    // The error and the saved line share the third row, and the error wins when both exist. Two
    // rows start 18 above the centre, three start 27 above it, so the block stays roughly centred.
    const int lines = _error || !saved.isEmpty() ? 3 : 2;
    qreal y = card.center().y() - (lines == 3 ? 27 : 18);
    QFont labelFont = AppTheme::font(10, QFont::Bold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(labelFont);
    p.setPen(style.color);
    // Measured with the letter spacing already set, so that the badge starts after the real end of
    // the label.
    const qreal labelW = QFontMetricsF(labelFont).horizontalAdvance(style.label) + 2;
    p.drawText(QRectF(left, y, labelW, 16), Qt::AlignLeft | Qt::AlignVCenter, style.label);
    const QFont badgeFont = AppTheme::font(9, QFont::DemiBold);
    const QString badge = _provider.s().tx("ArtifactCard", "Made by Zarvo");
    const qreal badgeW = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10;
    const QRectF badgeRect(left + labelW + 6, y + 1.5, badgeW, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(QColor(0x9C, 0xA3, 0xAF), 0.18));
    p.drawRoundedRect(badgeRect, 4, 4);
    p.setFont(badgeFont);
    p.setPen(QColor(0x8B, 0x93, 0xA1));
    p.drawText(badgeRect, Qt::AlignCenter, badge);
    y += 18;

    const QFont nameFont = AppTheme::font(13, QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27));
    p.drawText(QRectF(left, y, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(_savedPath ? QFileInfo(*_savedPath).fileName() : shownName(),
                                                 Qt::ElideRight, int(right - left)));
    y += 18;
    if (!_error && !saved.isEmpty()) {
        const QFont savedFont = AppTheme::font(11);
        p.setFont(savedFont);
        p.setPen(_noOpener || _folderUnopened ? kAmber : QColor(0x8B, 0x93, 0xA1));
        // The text stops 8 pixels before the button when it is visible. Eliding in the middle
        // keeps both the start of the message and the last folder of the path readable.
        const qreal savedRight = _showInFolder->isVisible() ? _showInFolder->x() - 8 : right;
        p.drawText(QRectF(left, y, savedRight - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(savedFont).elidedText(saved, Qt::ElideMiddle, int(savedRight - left)));
    }
    if (_error) {
        const QFont errorFont = AppTheme::font(11);
        p.setFont(errorFont);
        p.setPen(kRed);
        p.drawText(QRectF(left, y, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(errorFont).elidedText(*_error, Qt::ElideRight, int(right - left)));
    }

    if (_downloading)
        return; // the ring stands there
    const QRectF action(card.right() - 12 - kAction, card.center().y() - kAction / 2.0, kAction, kAction);
    // A file nothing opened gets no green tick: the amber line says why.
    const QColor tint = _done ? (_noOpener ? kAmber : kGreen) : style.color;
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(tint, 0.12));
    p.drawRoundedRect(action, 9, 9);
    ChatGlyph::paint(p, action.adjusted(8, 8, -8, -8), _done ? ChatGlyph::Kind::check : ChatGlyph::Kind::download,
                     tint);
}

void ArtifactCard::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(cardRect().contains(event->position().toPoint()) && !_downloading ? Qt::PointingHandCursor
                                                                                  : Qt::ArrowCursor);
}

void ArtifactCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Neither an earlier success nor an error blocks a new tap; _onDownload itself turns away taps
    // during a download. Clicks on the folder button are taken by the button and do not arrive
    // here.
    if (event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint()))
        _onDownload();
}

QCoro::Task<> ArtifactCard::_onDownload()
{
    if (_downloading)
        co_return;
    // Set before the first suspension, so a second tap handled during the wait returns at the
    // check above.
    _downloading = true;
    _error.reset();
    // Hides the folder button now that _downloading is set, before the spinner appears.
    place();
    _spinner->show();
    update();
    QPointer<ArtifactCard> self(this);
    ZarvoProvider &provider = _provider;
    try {
        // An empty result means the download failed and ends in the error line; an exception takes
        // the other path and shows its own text.
        const std::optional<ArtifactDownloader::Saved> saved
            = co_await provider.chat().artifactDownloader().saveArtifact(_token.id, _token.fileName);
        if (!self)
            co_return;
        _downloading = false;
        _done = saved.has_value();
        _error = _done ? std::nullopt : std::optional<QString>(provider.s().tx("ArtifactCard", "Download failed"));
        if (saved) {
            _savedPath = saved->path;
            // Only a file that was meant to open and did not counts here; one that is merely saved
            // keeps the green tick.
            _noOpener = saved->opensAfterSaving && !saved->opened;
            _folderUnopened = false;
        }
    } catch (const std::exception &e) {
        // A failure can also arrive after the card is gone, so this path needs the same check.
        if (!self)
            co_return;
        _downloading = false;
        _error = provider.s().tx("ArtifactCard", "Error: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    // Success and failure both end here. _downloading is already false, so place() can show the
    // folder button again if there is a saved path.
    _spinner->hide();
    place();
    update();
}
