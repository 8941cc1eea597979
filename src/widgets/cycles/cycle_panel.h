#pragma once

#include "l10n/strings.h"
#include "models/cycle_task.h"
#include "widgets/common/barrier_dialog.h"
#include "widgets/cycles/cycle_icons.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TapBox;
class ToggleAnimation;
class MarkdownText;

// The texts the cycle views show for times, durations, results and badges.
namespace CycleFormat {

// 850ms, 42s, 3m 5s, 1h 0m.
QString formatDuration(qint64 ms);
// 2025-03-07 09:05 (card row), 2025-03-07 09:05:30 (result section),
// 2025-03-07 and 09:05:30 (full-result dialog).
QString cardTime(const QDateTime &time);
QString resultTime(const QDateTime &time);
QString resultDate(const QDateTime &time);
QString resultClock(const QDateTime &time);
// A result in the card: whole up to 150 characters, else its first 150
// and "...".
QString resultPreview(const QString &result);
// What the card's preview shows of a result: its first two lines with
// words, cut as resultPreview cuts, "..." when more follows.
QString previewSource(const QString &result);
// The preview drawn by the chat's Markdown writer at the card's face, as the
// HTML of that document (markup inside the result escaped).
QString previewHtml(const QString &result, const QFont &font, const QColor &text, bool dark);

struct Badge
{
    QString text;
    QColor color;
    CycleIcons::Any icon;
};
// The engine of the latest server run; none without one.
std::optional<Badge> engineBadge(const std::optional<QString> &engine, const S &s = {});
Badge actionBadge(CycleActionType type, const S &s = {});

} // namespace CycleFormat

// One cycle of the panel: its definition and latest outcome, with run,
// on/off switch, menu and the result section it can fold open.
class CycleCard : public QWidget
{
    Q_OBJECT
public:
    CycleCard(ZarvoProvider &provider, QWidget *parent = nullptr);

    void setCycle(const CycleTask &cycle, bool running, bool korean, bool dark);
    const CycleTask &cycle() const { return _cycle; }
    bool isRunning() const { return _running; }
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);

    TapBox *runButton() const { return _runButton; }
    TapBox *activeSwitch() const { return _switch; }
    TapBox *menuButton() const { return _menuButton; }
    TapBox *resultToggle() const { return _resultToggle; }
    TapBox *viewAllChip() const { return _viewAll; }
    QWidget *resultSection() const { return _resultSection; }
    QLabel *resultBody() const { return _resultBody; }
    // The badge texts in their row, in order.
    QStringList badgeTexts() const { return _badgeTexts; }
    QString lastRunText() const { return _lastRunText; }
    QString nextRunText() const { return _nextRunText; }
    QString durationText() const { return _durationText; }

    void openMenu();
    void openFullResult();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *buildResultSection(QWidget *parent);
    QString tx(const char *context, const char *source) const;

    ZarvoProvider &_provider;
    CycleTask _cycle;
    bool _running = false;
    bool _korean = false;
    bool _dark = false;
    bool _built = false;
    bool _expanded = false;

    QVBoxLayout *_column;
    TapBox *_runButton = nullptr;
    TapBox *_switch = nullptr;
    ToggleAnimation *_switchAnim = nullptr;
    TapBox *_menuButton = nullptr;
    TapBox *_resultToggle = nullptr;
    TapBox *_viewAll = nullptr;
    QWidget *_resultSection = nullptr;
    QLabel *_resultBody = nullptr;
    QStringList _badgeTexts;
    QString _lastRunText;
    QString _nextRunText;
    QString _durationText;
};

// The menu of a card: the cycle's name and prompt, Delete and Cancel.
class CycleMenuDialog : public BarrierDialog
{
    Q_OBJECT
public:
    CycleMenuDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent);
    QPushButton *deleteButton() const { return _delete; }

private:
    QPushButton *_delete;
};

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
    QPointer<QWidget> _host;
    QString _result;
    QStringList _suggestions;
    QScrollArea *_scroll = nullptr;
    MarkdownText *_body = nullptr;
    QPushButton *_extract = nullptr;
    QPushButton *_toChat = nullptr;
    QPushButton *_copy = nullptr;
};

// The task board's cycle view: a summary bar and one card per cycle, or an
// empty state. It owns no cycle data; every notification brings it up to
// date, keeping the cards (and their folded state) of cycles still there.
class CyclePanel : public QWidget
{
    Q_OBJECT
public:
    explicit CyclePanel(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();
    QList<CycleCard *> cards() const;
    bool isEmptyStateShown() const;
    QString activeLabel() const;
    QPushButton *addButton() const { return _addButton; }
    QPushButton *emptyAddButton() const { return _emptyAdd; }
    void showAddDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTexts();
    void fitAddButton();

    ZarvoProvider &_provider;
    QString _addText;
    QWidget *_empty = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptyLine = nullptr;
    QPushButton *_emptyAdd = nullptr;
    QWidget *_summary = nullptr;
    QLabel *_activePill = nullptr;
    QPushButton *_addButton = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_list = nullptr;
    QHash<QString, CycleCard *> _cards;
    QList<CycleCard *> _order;
    std::optional<bool> _appliedDark;
    std::optional<bool> _appliedKorean;
};
