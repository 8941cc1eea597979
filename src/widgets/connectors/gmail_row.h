#pragma once

#include "models/mail_map.h"

#include <QColor>
#include <QWidget>

#include <functional>

class ZarvoProvider;
class QLabel;
class QPlainTextEdit;
class QVariantAnimation;
class TapBox;

// One mail of the latest-items sheet's Gmail or Outlook list. A tap opens
// it in the browser; the round toggle opens an instruction box that hands
// the mail to the chat input (not sent) and closes the sheet.
class GmailRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBoxMs = 220;
    static constexpr int kFromMax = 18;
    static constexpr int kAccountMax = 30;
    static constexpr int kAccountCut = 28;

    GmailRow(ZarvoProvider &provider, const MailMap &mail, const QColor &accent, bool showAccount,
             QWidget *parent = nullptr);

    // Row values.
    static QString subjectOf(const MailMap &mail);
    static QString shortFrom(const QString &from);
    static QString snippetOf(const MailMap &mail);
    static QString openHref(const MailMap &mail);
    static QString accountBadgeText(const QString &account);
    // The text handed to the chat input.
    static QString contextText(const MailMap &mail, const QString &instruction);

    // Runs after the mail went to the chat input: the sheet closes.
    std::function<void()> onSentToChat;

    bool aiOpen() const { return _aiOpen; }
    void toggleAi();
    void cancelAi();
    void sendToAi();
    QPlainTextEdit *instructionField() const { return _field; }
    QWidget *aiButton() const;
    QLabel *accountBadge() const { return _badge; }
    QLabel *fromLabel() const { return _from; }
    QLabel *subjectLabel() const { return _subject; }
    QLabel *boxHeader() const { return _boxHeader; }
    bool tappable() const { return !_href.isEmpty(); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZarvoProvider &_provider;
    MailMap _mail;
    QColor _accent;
    QString _href;
    bool _aiOpen = false;
    QLabel *_subject = nullptr;
    QLabel *_from = nullptr;
    QLabel *_badge = nullptr;
    QLabel *_boxHeader = nullptr;
    TapBox *_aiButton = nullptr;
    QWidget *_box = nullptr;
    QPlainTextEdit *_field = nullptr;
    QVariantAnimation *_boxAnim = nullptr;
};
