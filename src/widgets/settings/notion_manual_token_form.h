#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class ZarvoProvider;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The connect dialog's second way in: paste an internal integration secret.
// Closed it is one small button; open it shows where the secret is found, a
// field that hides what is typed (and always starts empty), the error line
// and the save button, which verifies the secret before the dialog closes.
class NotionManualTokenForm : public QWidget
{
    Q_OBJECT
public:
    NotionManualTokenForm(ZarvoProvider &provider, std::function<void()> onSaved, QWidget *parent = nullptr);
    ~NotionManualTokenForm() override;

    bool _expanded() const { return _isExpanded; }
    bool _busy() const { return _isBusy; }
    std::optional<QString> _errorText() const { return _error; }
    QLineEdit *tokenField() const { return _tokenController; }
    QPushButton *saveButton() const { return _save; }
    QToolButton *openButton() const { return _open; }

    void expand();
    void save();

    // Where Notion lists the user's integrations.
    static constexpr const char *kIntegrationsUrl = "https://www.notion.so/my-integrations";

private:
    void applyTheme();
    void refresh();

    ZarvoProvider &_provider;
    std::function<void()> _onSaved;
    QToolButton *_open;
    QWidget *_body;
    QLabel *_help;
    QLineEdit *_tokenController;
    QLabel *_errorLabel;
    QPushButton *_save;
    bool _isExpanded = false;
    bool _isBusy = false;
    std::optional<QString> _error;
};
