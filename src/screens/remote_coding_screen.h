#pragma once

#include "l10n/strings.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class RemoteCodingClient;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class GlyphLabel;
class ElidedLabel;

// The narrow layout's "Code" tab: writes a coding instruction for the
// desktop signed in with the same account, follows the job to its output,
// lists the recent jobs and cancels one still waiting. Its state lives as
// long as the tab is shown.
class RemoteCodingScreen : public QWidget
{
    Q_OBJECT
public:
    // How often the history is loaded again while the screen is shown.
    static inline int historyIntervalMs = 8000;

    explicit RemoteCodingScreen(ZarvoProvider &provider, QWidget *parent = nullptr);
    ~RemoteCodingScreen() override;

    QCoro::Task<> _send();
    QCoro::Task<> _refreshHistory();
    QCoro::Task<> _cancelActive();
    RemoteCodingClient &_client();

    static QString _relTime(const QString &createdAt, const QDateTime &now, AppLocale locale);
    static QString _statusLabel(const QString &status, AppLocale locale);
    static QColor _statusColor(const QString &status, bool dark);
    static QString promptPreview(const QString &prompt);

    // State, read by tests.
    QString target() const { return _target; }
    QString mode() const { return _mode; }
    bool isSending() const { return _sending; }
    std::optional<QString> activeJobId() const { return _activeJobId; }
    std::optional<QJsonObject> activeRecord() const { return _activeRecord; }
    const QList<QJsonObject> &history() const { return _history; }
    std::optional<QString> errorText() const { return _error; }
    void setTarget(const QString &key);
    void setMode(const QString &key);
    // Makes a history record the active job (a tap on its row).
    void selectRecord(const QJsonObject &record);

private:
    void buildUi();
    void render();
    void renderActive();
    void renderHistory();
    void setError(const std::optional<QString> &text);
    void revealError();

    ZarvoProvider &_provider;
    QString _target = QStringLiteral("cursor");
    QString _mode = QStringLiteral("agent");
    bool _sending = false;
    std::optional<QString> _activeJobId;
    std::optional<QJsonObject> _activeRecord;
    QList<QJsonObject> _history;
    std::optional<QString> _error;
    quint64 _sendGeneration = 0;
    QString _historyKey;
    QTimer *_historyTimer = nullptr;
    RemoteCodingClient *_clientInstance = nullptr;

    // Widgets.
    QLabel *_title = nullptr;
    ElidedLabel *_subtitle = nullptr;
    QPushButton *_refreshButton = nullptr;
    QWidget *_loginCard = nullptr;
    QLabel *_loginHeading = nullptr;
    QLabel *_loginText = nullptr;
    QWidget *_composeCard = nullptr;
    QLabel *_composeHeading = nullptr;
    QLabel *_targetLabel = nullptr;
    QList<QPushButton *> _targetButtons;
    QWidget *_modeRow = nullptr;
    QLabel *_modeLabel = nullptr;
    QList<QPushButton *> _modeButtons;
    QLabel *_pathLabel = nullptr;
    QLineEdit *_pathField = nullptr;
    QLabel *_promptLabel = nullptr;
    QPlainTextEdit *_promptField = nullptr;
    QPushButton *_sendButton = nullptr;
    QWidget *_activeCard = nullptr;
    QLabel *_activeDot = nullptr;
    QLabel *_activeStatus = nullptr;
    QPushButton *_cancelButton = nullptr;
    QLabel *_activePrompt = nullptr;
    QLabel *_activeOutput = nullptr;
    QLabel *_activeError = nullptr;
    QWidget *_historyCard = nullptr;
    QLabel *_historyHeading = nullptr;
    QLabel *_historyEmpty = nullptr;
    QVBoxLayout *_historyRows = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_errorBox = nullptr;
    QLabel *_errorLabel = nullptr;
    QPushButton *_copyButton = nullptr;
};
