/*
 * Declares a dialog that keeps its own copy of a cycle's result text and suggestions, and gives
 * access to its buttons and body.
 */
#pragma once

#include "widgets/common/barrier_dialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class ZarvoProvider;
class MarkdownText;
class QPushButton;
class QScrollArea;
struct CycleTask;

// A cycle's whole result as Markdown, with its task suggestions, the hand
// over to the chat and a copy.
class CycleResultDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kMaxHeight = 680;
    static constexpr int kExtractNoticeMs = 1600;
    static constexpr int kCopyNoticeMs = 1400;

    CycleResultDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent);

    QStringList suggestions() const { return _suggestions; }
    QPushButton *extractButton() const { return _extract; }
    QPushButton *chatButton() const { return _toChat; }
    QPushButton *copyButton() const { return _copy; }
    MarkdownText *body() const { return _body; }

protected:
    QRect cardRect() const override;

private:
    QString tx(const char *context, const char *source) const;

    ZarvoProvider &_provider;
    // Becomes null if the window is destroyed first, so a late notice is skipped instead of
    // reaching a dead widget.
    QPointer<QWidget> _host;
    // Must stay declared before _suggestions, whose initialiser reads it.
    QString _result;
    QStringList _suggestions;
    // Null until the constructor builds the body; cardRect() tests for that.
    QScrollArea *_scroll = nullptr;
    MarkdownText *_body = nullptr;
    QPushButton *_extract = nullptr;
    QPushButton *_toChat = nullptr;
    QPushButton *_copy = nullptr;
};
