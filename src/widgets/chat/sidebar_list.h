#pragma once

#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// One row of a sidebar list: an icon, a title over a grey second line and,
// when the row can be closed, a close mark at the right.
class SidebarListRow : public TapBox
{
public:
    struct Content
    {
        QString id;
        GlyphIcon::Kind icon = GlyphIcon::Kind::chat;
        QString title;
        QString subtitle;
        bool selected = false;
        bool closable = true;
        // A play sign on an accent-tinted tile in place of the icon.
        bool playTile = false;
        bool operator==(const Content &) const = default;
    };

    SidebarListRow(std::function<QColor()> accent, QWidget *parent);

    void setContent(const Content &content);
    const Content &content() const { return _content; }
    TapBox *closeButton() const { return _close; }
    void setOnClose(std::function<void()> onClose);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintRow(QPainter &p) const;

    std::function<QColor()> _accent;
    Content _content;
    TapBox *_close;
};

// The frame both sidebar lists share: a full-width outlined button with a
// plus icon, the rows under it in a scrolling column, and a centred grey
// text when there are none. Rows are reused from one refresh to the next.
class SidebarList : public QWidget
{
    Q_OBJECT
public:
    SidebarList(const QString &buttonText, const QString &emptyText, std::function<QColor()> accent,
                QWidget *parent = nullptr);

    TapBox *addButton() const { return _add; }
    QString buttonText() const { return _buttonText; }
    // The texts follow the language, which may change while the list is up.
    void setTexts(const QString &buttonText, const QString &emptyText);
    QList<SidebarListRow *> rows() const { return _rows.mid(0, _shown); }
    bool showsEmptyText() const;
    QString emptyText() const;

protected:
    // What a tap on a row and on its close mark do, given the row's id.
    void setHandlers(std::function<void(const QString &)> onTap, std::function<void(const QString &)> onClose);
    void showRows(const QList<SidebarListRow::Content> &rows);
    QColor accent() const { return _accent(); }

private:
    std::function<QColor()> _accent;
    QString _buttonText;
    TapBox *_add;
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    QLabel *_empty;
    QList<SidebarListRow *> _rows;
    int _shown = 0;
    std::function<void(const QString &)> _onTap;
    std::function<void(const QString &)> _onClose;
    // The accent and theme the list was last repainted for.
    struct Look
    {
        QRgb accent = 0;
        bool dark = false;
        bool operator==(const Look &) const = default;
    };
    std::optional<Look> _drawnLook;
};
