#pragma once

#include "models/saved_file.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QDialog;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class SavedFilesPanel;
class TapBox;

// One saved file: its tile (the picture itself, a red PDF mark or a blue
// document), name, size and save date, the source line when there is one,
// and a menu with "열기" / "Open" and a red "삭제" / "Delete". A tap
// anywhere else opens the file.
class FileCard : public QWidget
{
public:
    enum class Tile { picture, brokenPicture, pdf, document };

    FileCard(SavedFilesPanel &panel, const SavedFile &file, bool korean, QWidget *parent);

    const SavedFile &file() const { return _file; }
    Tile tile() const { return _tile; }
    TapBox *menuButton() const { return _menuButton; }
    // Pops up the card's menu (object name "savedFileMenu") and gives it.
    QMenu *showMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SavedFilesPanel &_panel;
    SavedFile _file;
    bool _korean;
    Tile _tile;
    QImage _picture;
    TapBox *_menuButton;
};

// The saved files the user attached in the chat, newest first, or the empty
// state; rebuilt from the file store whenever the state object notifies.
class SavedFilesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SavedFilesPanel(ZarvoProvider &provider, QWidget *parent = nullptr);

    // The settings panel shows the saved files in a dialog of their own.
    static QDialog *showInDialog(ZarvoProvider &provider, QWidget *parent);

    void refresh();
    QList<FileCard *> cards() const { return _cards; }
    bool showsEmptyState() const;
    bool isKorean() const;

    // Opens the file with its default application: only a file of the
    // store's own folder, never as a program.
    QCoro::Task<> openFile(SavedFile file);
    // "파일 삭제" / "Delete File"; its delete button starts the deletion and
    // closes at once.
    QDialog *confirmDelete(const SavedFile &file);

    // "12/25 14:07": month and day without leading zeros, no year.
    static QString dateLabel(const QDateTime &savedAt);

private:
    ZarvoProvider &_provider;
    QWidget *_empty;
    QLabel *_emptyTitle;
    QLabel *_emptyHint;
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    QList<FileCard *> _cards;
    QString _shownSignature;
};
