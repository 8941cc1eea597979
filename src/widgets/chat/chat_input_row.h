#pragma once

#include "l10n/strings.h"
#include "models/chat_attachment.h"
#include "models/task_item.h"

#include <QLineEdit>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>


class ZarvoProvider;
class PlusMenuButton;
class QFileDialog;
class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;
class TapBox;

// The chat's one-line input field: Enter sends, Ctrl+V and Meta+V go to the
// panel's own paste (text or a clipboard image) instead of the field's.
class ChatInputField : public QLineEdit
{
    Q_OBJECT
public:
    explicit ChatInputField(QWidget *parent = nullptr);

    // Sees each key first (Tab included, which the field would otherwise
    // spend on moving the focus); true takes the key from the field.
    void setKeyFilter(std::function<bool(const QKeyEvent &)> filter) { _keyFilter = std::move(filter); }

Q_SIGNALS:
    void pasteKeyPressed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<bool(const QKeyEvent &)> _keyFilter;
};

// One pending attachment above the field: kind icon, name, close mark.
class AttachmentChip : public QWidget
{
    Q_OBJECT
public:
    AttachmentChip(const ChatAttachment &attachment, bool dark, QWidget *parent);
    QString fileName() const { return _attachment.fileName; }
    QSize sizeHint() const override;
    QRect closeRect() const;

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatAttachment _attachment;
    bool _dark;
};

// Texts and limits of the input row.
struct ChatInputTimings
{
    static constexpr int kSendScrollMs = 520;
    static constexpr int kTaskNoticeMs = 1400;
    static constexpr int kComputerUseNoticeMs = 1600;
    static constexpr int kTooLargeNoticeMs = 2600;
    static constexpr int kButtonLookMs = 200;
};

// The chat panel's input row: the plus menu, the pending attachments over
// the field, and the send or microphone button; and every road by which text
// or files reach it (typing, paste, the file dialog, drops, prefill).
class ChatInputRow : public QWidget
{
    Q_OBJECT
public:
    ChatInputRow(ZarvoProvider &provider, QWidget *parent = nullptr);
    ~ChatInputRow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    void refresh();

    ChatInputField *field() const { return _field; }
    PlusMenuButton *plusButton() const { return _plus; }
    TapBox *rightButton() const { return _right; }
    bool showsSendButton() const;
    bool hasText() const { return _hasText; }
    QList<AttachmentChip *> chips() const;
    QFileDialog *fileDialog() const;

    void _send();
    void _startVoice();
    QCoro::Task<> _handlePasteKey();
    void _insertTextAtCursor(const QString &text);
    void _runComputerUseFromInput();
    void _pickFile();
    static QString _guessMime(const QString &extension);
    void _handleFileDrop(const QStringList &paths);
    void _handleTaskDrop(const TaskItem &task);
    QString _taskDropPrompt(const TaskItem &task) const;
    static QString taskDropPrompt(const TaskItem &task, const S &s);
    void _applyPrefillIfNeeded();

    // Typing "/" lists the slash commands that fit, one line each, over
    // the field; a tap on a line puts its command in the field. Up and Down
    // move the highlight (wrapping at the ends), Enter or Tab take the
    // highlighted line, Escape closes the list and keeps the typed text.
    QListWidget *slashList() const { return _slashList.data(); }

    // The folder the clipboard images go to (tests point it elsewhere).
    void setClipboardFolder(const QString &folder) { _clipboardFolder = folder; }

Q_SIGNALS:
    // The panel opens its chat area (when closed) and scrolls to its end.
    void expandRequested();
    void scrollToBottomRequested(int durationMs);

private:
    bool korean() const;
    void showNotice(const QString &text, int durationMs);
    void applyLook();
    void rebuildChips();
    // False (with a notice) for a file over what the AI services accept.
    bool acceptSize(const QString &name, qint64 size, QStringList *refused) const;
    void noticeRefused(const QStringList &refused);
    void updateSlashList(const QString &text);
    bool slashListKey(const QKeyEvent &event);
    void takeSlashCommand(const QListWidgetItem *item);
    // Over the field, as wide as its longest line where the window has room.
    void placeSlashList();
    // Each chat tab keeps its own unsent text and attachments: leaving a tab
    // puts them aside, coming back brings them back.
    void followChatTab();

    ZarvoProvider &_provider;
    PlusMenuButton *_plus;
    QWidget *_column;
    QScrollArea *_strip;
    QWidget *_chipBox;
    QHBoxLayout *_chipRow;
    ChatInputField *_field;
    TapBox *_right;
    QVariantAnimation *_lookAnim;
    QPointer<QFileDialog> _fileDialog;
    QString _clipboardFolder;
    QPointer<QListWidget> _slashList;
    bool _hasText = false;
    bool _dark = false;
    bool _themed = false;
    QColor _accent;
    QList<ChatAttachment> _shownAttachments;
    struct Draft
    {
        QString text;
        QList<ChatAttachment> attachments;
    };
    QHash<QString, Draft> _drafts; // by tab id, for the tabs not shown
    std::optional<QString> _draftTab;
    qreal _filled = 0; // the microphone's fill while voice mode is on
    std::optional<std::pair<bool, bool>> _rightLook; // send button shown, dark: at the last refresh
};
