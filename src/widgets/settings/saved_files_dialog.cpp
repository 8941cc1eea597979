/*
 * Shows the saved-files panel as a dialog of its own over a host widget. showFor() creates and
 * opens it; the constructor lays out header, divider and panel in one column on the card, and
 * cardRect() places that card in the middle. Theme and language are read once in the constructor,
 * so an open dialog keeps the header and card colours it began with.
 */
#include "widgets/settings/saved_files_dialog.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/chat/saved_files_panel.h"
#include "widgets/common/glyph_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// Returns at once, as open() does not block. The dialog deletes itself on close, so the returned
// pointer is good only until then; a caller that stores it needs a QPointer.
SavedFilesDialog *SavedFilesDialog::showFor(QWidget *host, ZarvoProvider &provider)
{
    auto *dialog = new SavedFilesDialog(provider, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

SavedFilesDialog::SavedFilesDialog(ZarvoProvider &provider, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("savedFilesDialog"));
    const bool korean = provider.locale() == AppLocale::ko;
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    card()->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %1; border-radius: %2px; }")
                              .arg(theme.palette().color(QPalette::Window).name())
                              .arg(kCornerRadius));
    auto *column = new QVBoxLayout(card());
    // The panel fills its square with the window's ground: the card takes the
    // same ground, and the panel stops above the card's rounded corners.
    column->setContentsMargins(0, 0, 0, kCornerRadius);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 8, 10);
    header->setSpacing(8);
    auto *folder = new GlyphLabel(GlyphIcon::Kind::pageNote, 20, card());
    folder->setColor(AppTheme::accentBlue);
    header->addWidget(folder);
    auto *title = new QLabel(S::of(korean).tx("SavedFilesDialog", "Saved Files"), card());
    title->setObjectName(QStringLiteral("savedFilesTitle"));
    title->setFont(AppTheme::font(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    header->addWidget(title, 1);
    auto *close = new QToolButton(card());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(QIcon(GlyphIcon::pixmap(GlyphIcon::Kind::close, 18, theme.secondaryText)));
    close->setIconSize(QSize(18, 18));
    close->setFixedSize(32, 32);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; }"
                                        " QToolButton:hover { background: %1; }")
                             .arg(theme.divider.name()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    _close = close;
    column->addLayout(header);

    auto *divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.divider.name()));
    column->addWidget(divider);
    _panel = new SavedFilesPanel(provider, card());
    column->addWidget(_panel, 1);
}

// Focus goes to the close button after the base class has handled the event, so Space closes the
// dialog right away.
void SavedFilesDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    _close->setFocus();
}

QRect SavedFilesDialog::cardRect() const
{
    // The local names hide the methods width() and height(), hence the this->. Given enough room
    // the card keeps its full size: at 1000 x 700 it is 420 x 500, at x = 290 and y = 100. In a
    // smaller dialog it shrinks to leave kSideMargin on both sides.
    const int width = std::min(kWidth, this->width() - 2 * kSideMargin);
    const int height = std::min(kHeight, this->height() - 2 * kSideMargin);
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}
