#pragma once

#include "l10n/strings.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QList>

#include <optional>

class ZarvoProvider;
class QLabel;
class QPushButton;
class Spinner;
class CloudGlyph;

// A page a pull took off this device, as the tile lists it.
struct SetAsidePageRow
{
    QString id;
    QString title;
    QDate keptUntil;

    bool operator==(const SetAsidePageRow &) const = default;
};

// What the cloud sync tile shows.
struct CloudSyncTileState
{
    bool active = false;     // the sync client holds a token
    bool refreshing = false; // a forced pull or manual sync runs
    std::optional<QString> lastSync; // "updatedAt" of the last applied pull or push
    bool dark = false;
    bool korean = false;
    // Pages a pull set aside, newest first: each can be put back.
    QList<SetAsidePageRow> setAside{};

    bool operator==(const CloudSyncTileState &) const = default;
};

// Whether sync runs and how old its last sync is: a manual sync while it
// runs, a Google sign-in while it does not. Under it, the pages a pull took
// off this device, each with Restore, for as long as they are kept.
class CloudSyncTile : public QFrame
{
    Q_OBJECT
public:
    explicit CloudSyncTile(ZarvoProvider &provider, QWidget *parent = nullptr);

    static CloudSyncTileState read(ZarvoProvider &provider);
    void apply(const CloudSyncTileState &state);

    // The age of an ISO-8601 time against now: "just now", "5m ago", "3h
    // ago", "2d ago"; "unknown" when it does not parse.
    static QString _formatSyncTime(const QString &text, const QDateTime &now, const S &s = S{});
    static QString _formatSyncTime(const QString &text, const S &s = S{});

    QString title() const;
    QString subtitle() const;
    bool badgeShown() const;
    bool spinnerShown() const;
    QPushButton *button() const { return _button; }
    // The Restore button of each page set aside, in the order listed.
    QList<QPushButton *> restoreButtons() const { return _restoreButtons; }
    bool setAsideShown() const;

private:
    void buildSetAsideRows(const CloudSyncTileState &s);

    ZarvoProvider &_provider;
    CloudSyncTileState _state;
    QLabel *_badgeText = nullptr;
    CloudGlyph *_icon;
    QLabel *_title;
    QLabel *_subtitle;
    QPushButton *_button;
    Spinner *_spinner;
    QWidget *_badge;
    QWidget *_setAsideBox;
    QLabel *_setAsideTitle;
    QLabel *_setAsideNote;
    QWidget *_setAsideRows;
    QList<QPushButton *> _restoreButtons;
};
