#pragma once

#include "l10n/strings.h"
#include "services/chat/artifact_line.h"
#include "widgets/chat/chat_glyphs.h"

#include <QColor>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class Spinner;
class QPushButton;

// How one kind of artifact looks: colour, icon and label.
struct ArtifactStyle
{
    QColor color;
    ChatGlyph::Kind icon;
    QString label;

    // Kinds are compared exactly; anything unknown is a plain file in the accent.
    static ArtifactStyle forKind(const QString &kind, bool dark, const S &s);
};

// A file a browser-agent run made, shown in the chat as a download card. A
// tap saves the file into the user's folders (a second tap saves a second
// copy); while that runs the card shows a ring and takes no taps.
class ArtifactCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kCardHeight = 70;
    static constexpr int kRowHeight = 82; // the card and the gap under it in the list
    static constexpr int kSide = 14;

    ArtifactCard(ZarvoProvider &provider, ArtifactToken token, QWidget *parent = nullptr);

    // The file name, else the label, "_" and the id's first six characters.
    static QString shownName(const ArtifactToken &token, const S &s);
    QString shownName() const;
    const ArtifactToken &token() const { return _token; }
    bool downloading() const { return _downloading; }
    bool done() const { return _done; }
    std::optional<QString> error() const { return _error; }
    // Where the file was saved, once it was.
    std::optional<QString> savedPath() const { return _savedPath; }
    // Saved, but nothing on this computer opened it.
    bool noOpener() const { return _noOpener; }
    // The line under the name once saved: the folder the file is in, and
    // that no application opened it when none did.
    QString savedLine() const;
    QPushButton *showInFolderButton() const { return _showInFolder; }
    QRect cardRect() const;

    QCoro::Task<> _onDownload();
    // "Show in folder": the desktop's file manager at the file's folder.
    QCoro::Task<> _showFolder();
    // Show in folder was pressed and nothing opened the folder.
    bool folderUnopened() const { return _folderUnopened; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    ZarvoProvider &_provider;
    ArtifactToken _token;
    bool _downloading = false;
    bool _done = false;
    std::optional<QString> _error;
    std::optional<QString> _savedPath;
    bool _noOpener = false;
    bool _folderUnopened = false;
    Spinner *_spinner;
    QPushButton *_showInFolder;
};
