#pragma once

#include "l10n/strings.h"

#include <QColor>
#include <QScrollArea>

#include <functional>

// One hint card's content; the prompt is what a tap puts into the input.
struct HintData
{
    QString emoji;
    QString title;
    QString subtitle;
    QString prompt;
};

// A card of the empty-chat hints: emoji, title over subtitle, and an arrow.
class HintCard : public QWidget
{
    Q_OBJECT
public:
    HintCard(const HintData &hint, const QColor &accent, bool dark, QWidget *parent);
    const HintData &hint() const { return _hint; }
    bool isHovered() const { return _hovered; }
    QSize sizeHint() const override { return {460, 64}; }

Q_SIGNALS:
    void tapped(const QString &prompt);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HintData _hint;
    QColor _accent;
    bool _dark;
    bool _hovered = false;
};

// What an empty chat shows in the centre of the window: a title and four
// cards whose tap hands a ready prompt to the input (nothing is sent).
class EmptyChatHints : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    EmptyChatHints(std::function<void(const QString &)> onChoose, const QColor &accent, bool dark, const S &s,
                   QWidget *parent = nullptr);

    static QList<HintData> hints(const S &s);
    QList<HintCard *> cards() const;

private:
    std::function<void(const QString &)> _onChoose;
};
