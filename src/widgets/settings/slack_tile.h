#pragma once

#include "models/link_health.h"
#include "widgets/common/barrier_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

class ZarvoProvider;
class QLabel;
class QLineEdit;
class QPushButton;

// What the Slack tile shows.
struct SlackTileState
{
    bool ready = false;     // an app-level token is stored
    bool connected = false; // the Socket Mode connection is up
    bool korean = false;
    bool dark = false;
    LinkState link = LinkState::notConnected; // refused and offline are told apart from connecting

    bool operator==(const SlackTileState &) const = default;
};

// The only place the Slack tokens are entered. Both fields start empty: a
// stored secret is never put back into a field.
class SlackConnectDialog : public BarrierDialog
{
    Q_OBJECT
public:
    SlackConnectDialog(ZarvoProvider &provider, bool korean, bool dark, QWidget *parent = nullptr);
    ~SlackConnectDialog() override;

    QLineEdit *appField() const { return _app; }
    QLineEdit *botField() const { return _bot; }
    QPushButton *connectButton() const { return _connect; }
    QPushButton *cancelButton() const { return _cancel; }
    QString helpText() const;

    // The app-level token is required; the bot token is optional. Neither
    // form is checked: Slack is the judge of its own tokens.
    void submit();

protected:
    QRect cardRect() const override;
    void showEvent(QShowEvent *event) override;

private:
    static constexpr int kCardWidth = 400;
    ZarvoProvider &_provider;
    QLabel *_help;
    QLineEdit *_app;
    QLineEdit *_bot;
    QPushButton *_cancel;
    QPushButton *_connect;
};

// Not set up, connecting (token stored) or live; connect opens the dialog,
// disconnect forgets the tokens at once.
class SlackTile : public QFrame
{
    Q_OBJECT
public:
    explicit SlackTile(ZarvoProvider &provider, QWidget *parent = nullptr);

    static SlackTileState read(ZarvoProvider &provider);
    void apply(const SlackTileState &state);

    QString status() const;
    bool dotShown() const;
    QPushButton *button() const { return _button; }
    // The dialog this tile opened last, while it is open.
    SlackConnectDialog *dialog() const { return _dialog; }

    void _showSlackConnect();

private:
    ZarvoProvider &_provider;
    SlackTileState _state;
    QLabel *_badge;
    QLabel *_name;
    QWidget *_dot;
    QLabel *_status;
    QPushButton *_button;
    QPointer<SlackConnectDialog> _dialog;
};
