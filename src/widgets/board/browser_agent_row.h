#pragma once

#include "l10n/strings.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class Spinner;

// What a browser run shows on the card of the task it works on; filled by
// the browser agent from its run of that task.
struct BrowserRunView
{
    QString runKey;
    int elapsedSeconds = 0;
    QString currentLine;
    std::optional<QString> flashLine;
    std::optional<QString> assistQuestion;
    bool awaitingUserAssist = false;
};

// The full card's line while a browser run works on its task, in place of
// the chips: spinner, "Browser · 1분 05초", the run's status lines, and when
// the run waits for the user, a form to answer it (a secret answer is typed
// hidden). Its texts follow the language it is given (English until then).
class BrowserAgentRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCurrentLineMax = 36;
    static constexpr int kFlashLineMax = 64;

    explicit BrowserAgentRow(QWidget *parent = nullptr);

    // Without a run the pill reads 0 seconds and no lines are shown.
    void setRun(const std::optional<BrowserRunView> &run);
    // The language of the row's own texts; the run's lines are shown as
    // the agent wrote them.
    void setStrings(const S &s);
    // A card showing another task starts with an empty, plain field.
    void resetAssist();

    std::function<void(const QString &runKey, const QString &text, bool secret)> onSubmit;
    std::function<void(const QString &runKey)> onSkip;

    // The first max UTF-16 units and "…" when longer; a surrogate pair is never split.
    static QString cut(const QString &text, int max);

    QLabel *pill() const { return _pill; }
    QLabel *currentLine() const { return _current; }
    QLabel *flashLine() const { return _flash; }
    QWidget *assistForm() const { return _assist; }
    QLabel *assistQuestion() const { return _question; }
    QLineEdit *assistField() const { return _field; }
    QPushButton *sensitiveButton() const { return _sensitiveButton; }
    QPushButton *submitButton() const { return _submit; }
    QPushButton *skipButton() const { return _skip; }
    bool assistSensitive() const { return _assistSensitive; }

private:
    void applySensitive();
    void applyTexts();

    std::optional<BrowserRunView> _run;
    S _s;
    QLabel *_assistTitle = nullptr;
    bool _assistSensitive = false;
    Spinner *_spinner;
    QLabel *_pill;
    QLabel *_current;
    QLabel *_flash;
    QWidget *_assist;
    QLabel *_question;
    QLineEdit *_field;
    QPushButton *_skip;
    QPushButton *_sensitiveButton;
    QPushButton *_submit;
};
