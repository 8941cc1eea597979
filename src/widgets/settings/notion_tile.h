#pragma once

#include "models/link_health.h"

#include "providers/notion/notion_controller.h"
#include "widgets/common/barrier_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class ZarvoProvider;
class NotionManualTokenForm;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Spinner;

// What the Notion tile shows.
struct NotionTileState
{
    bool ready = false;
    std::optional<QString> masked;
    bool korean = false;
    bool dark = false;
    LinkState link = LinkState::notConnected;

    bool operator==(const NotionTileState &) const = default;
};

// Connects Notion through its consent screen in the browser, or through a
// pasted integration secret.
class NotionConnectDialog : public BarrierDialog
{
    Q_OBJECT
public:
    using Connector = std::function<QCoro::Task<NotionOAuthOutcome>()>;
    // How long "Connected: …" stays before the dialog closes.
    static constexpr int kConnectedCloseMs = 600;

    NotionConnectDialog(ZarvoProvider &provider, Connector connector, QWidget *parent = nullptr);

    QPushButton *consentButton() const { return _consent; }
    QPushButton *closeButton() const { return _close; }
    NotionManualTokenForm *tokenForm() const { return _form; }
    bool busy() const { return _busy; }
    std::optional<QString> statusText() const { return _status; }
    std::optional<QString> errorText() const { return _error; }

    void startConsent();

protected:
    QRect cardRect() const override;
    // Keys go to the dialog from the start; Escape closes it.
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    ZarvoProvider &_provider;
    Connector _connector;
    const bool _korean;
    bool _busy = false;
    std::optional<QString> _status;
    std::optional<QString> _error;
    QPushButton *_consent;
    Spinner *_spinner;
    QLabel *_consentIcon;
    QLabel *_consentLabel;
    QLabel *_statusLabel;
    QFrame *_errorBox;
    QLabel *_errorLabel;
    NotionManualTokenForm *_form;
    QPushButton *_close;
};

// One query, sent to the chat as a Notion search.
class NotionSearchDialog : public BarrierDialog
{
    Q_OBJECT
public:
    NotionSearchDialog(ZarvoProvider &provider, QWidget *parent = nullptr);
    QLineEdit *queryField() const { return _query; }
    QPushButton *searchButton() const { return _search; }
    QPushButton *cancelButton() const { return _cancel; }
    void submit();

protected:
    QRect cardRect() const override;
    void showEvent(QShowEvent *event) override;

private:
    ZarvoProvider &_provider;
    QLineEdit *_query;
    QPushButton *_cancel;
    QPushButton *_search;
};

// Text appended to the page that best matches a query.
class NotionAppendDialog : public BarrierDialog
{
    Q_OBJECT
public:
    NotionAppendDialog(ZarvoProvider &provider, QWidget *parent = nullptr);
    QLineEdit *pageField() const { return _page; }
    QPlainTextEdit *contentField() const { return _content; }
    QPushButton *appendButton() const { return _append; }
    QPushButton *cancelButton() const { return _cancel; }
    void submit();

protected:
    QRect cardRect() const override;
    void showEvent(QShowEvent *event) override;

private:
    ZarvoProvider &_provider;
    QLineEdit *_page;
    QPlainTextEdit *_content;
    QPushButton *_cancel;
    QPushButton *_append;
};

// Notion's row: connected, it starts the recent changes, a search or an
// append (their results go to the chat, so those close the panel) and
// disconnects; not connected, it opens the connect dialog.
class NotionTile : public QFrame
{
    Q_OBJECT
public:
    explicit NotionTile(ZarvoProvider &provider, QWidget *parent = nullptr);

    static NotionTileState read(ZarvoProvider &provider);
    void apply(const NotionTileState &state);

    QString subtitle() const;
    // The visible buttons' texts, in order.
    QStringList buttonTexts() const;
    QPushButton *recentButton() const { return _recent; }
    QPushButton *searchButton() const { return _search; }
    QPushButton *appendButton() const { return _append; }
    QPushButton *disconnectButton() const { return _disconnect; }
    QPushButton *connectButton() const { return _connect; }
    // The dialog this tile opened last, while it is open.
    QDialog *dialog() const { return _dialog; }
    // Where the consent connection comes from (tests replace it).
    void setConnector(NotionConnectDialog::Connector connector) { _connector = std::move(connector); }

    void _showNotionConnect();
    void _showNotionSearch();
    void _showNotionAppend();

private:
    QPushButton *_notionBtn(const QString &objectName, bool emphasized, std::function<void()> onTap);
    void openDialog(QDialog *dialog);

    ZarvoProvider &_provider;
    NotionTileState _state;
    NotionConnectDialog::Connector _connector;
    QLabel *_badge;
    QLabel *_subtitle;
    QWidget *_buttons;
    QPushButton *_recent;
    QPushButton *_search;
    QPushButton *_append;
    QPushButton *_disconnect;
    QPushButton *_connect;
    QPointer<QDialog> _dialog;
};
