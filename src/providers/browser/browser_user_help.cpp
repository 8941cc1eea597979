/*
 * Word matching on a run's latest step decides whether the user is needed, and the answer is then
 * worked into a new task text. The functions keep no state: signal reads the run but cannot change
 * it, so it reports the same step again until the run's assist state or lastAssistStep is updated
 * elsewhere.
 */
#include "providers/browser/browser_user_help.h"

#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QStringList>

namespace BrowserUserHelp {

bool looksNeeded(const QString &text)
{
    // The patterns match anywhere in the text, inside longer words too, and are built once because
    // they are static.
    static const QRegularExpression secrets(
        QStringLiteral("password|passphrase|credential|otp|2fa|mfa|captcha|verification|authenticate|보안번호|비밀번호|"
                       "로그인[^\\n\\r\\x{2028}\\x{2029}]?정보|아이디|인증번호"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression choice(QStringLiteral("which (site|account|page|option)|어떤 (계정|페이지|메뉴|항목)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression asks(QStringLiteral("please|could you|알려|입력해|선택|확인해"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (secrets.match(text).hasMatch() || choice.match(text).hasMatch())
        return true;
    // Polite words count only along with a question mark: "Could you pick a date?" matches,
    // "Please wait" does not.
    return text.contains(QLatin1Char('?')) && asks.match(text).hasMatch();
}

QPair<bool, QString> signal(const BrowserAgentRun &run, const ComputerUseStatus &status)
{
    // The empty check must stand before last(), which needs at least one step.
    if (run.awaitingUserAssist() || status.steps.isEmpty() || status.steps.last().number == run.lastAssistStep)
        return {false, QString()};
    const ComputerUseStep &last = status.steps.last();
    // The spaces keep the end of one field and the start of the next from joining into a false
    // match.
    const QString text = last.memory + QLatin1Char(' ') + last.nextGoal + QLatin1Char(' ')
        + last.actions.join(QLatin1Char(' ')) + QLatin1Char(' ') + status.output.value_or(QString());
    if (!looksNeeded(text))
        return {false, QString()};
    // The test ran on the full text, so the word that matched may lie beyond the 240 units
    // returned.
    return {true, text.size() > 240 ? leftWhole(text, 240) + QStringLiteral("…") : text};
}

QString questionOf(const ComputerUseStatus &status, const S &s)
{
    if (status.awaitingQuestion && !status.awaitingQuestion->isEmpty())
        return *status.awaitingQuestion;
    if (!status.steps.isEmpty())
        return !status.steps.last().nextGoal.isEmpty() ? status.steps.last().nextGoal : status.steps.last().memory;
    return s.tx("BrowserAgentController", "Agent awaiting input.");
}

QString continued(const QString &task, const QString &answer, const QMap<QString, QString> &secrets)
{
    // Without secrets the answer itself is appended. With them, only the map's keys enter the
    // task, in key order, as in "{password}, {user}"; the values and the answer stay out of the
    // text.
    if (secrets.isEmpty())
        return task + QStringLiteral("\n[Zarvo user clarification — MUST obey]\n") + answer;
    QStringList placeholders;
    for (const QString &key : secrets.keys())
        placeholders << QLatin1Char('{') + key + QLatin1Char('}');
    return task
        + QStringLiteral("\n[Zarvo user secret — apply immediately]\n"
                         "Use these sensitive placeholders exactly as-is where the site "
                         "expects a credential: ")
        + placeholders.join(QStringLiteral(", "))
        + QStringLiteral("\nNever print substituted secret values to the visible output summary.");
}

} // namespace BrowserUserHelp
