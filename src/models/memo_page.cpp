/*
 * Converts a memo page to and from JSON through the shared ModelJson readers and the task edit
 * reader. Reading starts from a default page and overwrites only what the record supplies, so a
 * partial record still gives a usable page.
 */
#include "models/memo_page.h"

#include "models/model_json.h"
#include "utils/clock.h"

MemoPage MemoPage::fromJson(const QJsonObject &json)
{
    using namespace ModelJson;
    MemoPage page;
    // A missing or null id keeps the default "1"; an empty string does replace it.
    if (std::optional<QString> id = safeStr(json.value(QLatin1String("id"))))
        page.id = *id;
    if (std::optional<QString> title = safeStr(json.value(QLatin1String("title"))))
        page.title = *title;
    page.text = safeStr(json.value(QLatin1String("text"))).value_or(QString());
    page.emoji = safeStr(json.value(QLatin1String("emoji")));
    // Colours are 32-bit ARGB; writers that use signed 32-bit ints store the
    // same bits as a negative number.
    const Field<qint64> color = readInt(json.value(QLatin1String("colorValue")));
    // Both spellings of opaque black, -16777216 and 4278190080, end as 0xFF000000. A number
    // outside these bounds leaves the colour absent.
    if (color.value && *color.value >= INT32_MIN && *color.value <= qint64(UINT32_MAX))
        page.colorValue = quint32(*color.value);
    page.updatedAt = readDateTime(json.value(QLatin1String("updatedAt")));
    page.taskEdits = TaskUserEditJson::read(json.value(QLatin1String("taskEdits")));
    return page;
}

QJsonObject MemoPage::toJson() const
{
    QJsonObject json{{QLatin1String("id"), id},
                     {QLatin1String("title"), title},
                     {QLatin1String("text"), text}};
    if (emoji)
        json.insert(QLatin1String("emoji"), *emoji);
    // Widened to 64 bits so that a colour with a high alpha is written as a positive number.
    if (colorValue)
        json.insert(QLatin1String("colorValue"), qint64(*colorValue));
    if (updatedAt)
        json.insert(QLatin1String("updatedAt"), ModelJson::writeDateTime(*updatedAt));
    if (!taskEdits.isEmpty())
        json.insert(QLatin1String("taskEdits"), TaskUserEditJson::write(taskEdits));
    return json;
}

void MemoPage::touch()
{
    updatedAt = Clock::now();
}
