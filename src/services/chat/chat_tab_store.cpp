#include "services/chat/chat_tab_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ChatTabStore {

QString encode(const QList<ChatTabPtr> &tabs, int index, int maxMessages)
{
    QJsonArray list;
    for (const ChatTabPtr &tab : tabs)
        list.append(tab->toJson(maxMessages));
    QJsonObject root;
    root.insert(QLatin1String("idx"), index);
    root.insert(QLatin1String("tabs"), list);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QString encodeForStore(const QList<ChatTabPtr> &tabs, int index)
{
    QString text = encode(tabs, index, kMaxMessages);
    if (text.size() > kMaxStoredChars)
        text = encode(tabs, index, kReducedMaxMessages);
    return text;
}

Decoded decode(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("malformed JSON: " + error.errorString().toStdString());
    if (!doc.isObject())
        throw std::runtime_error("the stored value is not a JSON object");
    const QJsonObject root = doc.object();
    const QJsonValue tabs = root.value(QLatin1String("tabs"));
    if (!tabs.isUndefined() && !tabs.isNull() && !tabs.isArray())
        throw std::runtime_error("\"tabs\" is not a list");

    Decoded out;
    for (const QJsonValue &entry : tabs.toArray()) {
        if (!entry.isObject()) {
            out.problems << QStringLiteral("a tab entry is not an object");
            continue;
        }
        out.tabs.append(std::make_shared<ChatTab>(ChatTab::fromJson(entry.toObject(), &out.problems)));
    }

    const QJsonValue idx = root.value(QLatin1String("idx"));
    if (idx.isDouble() && std::isfinite(idx.toDouble())) {
        const double clamped = std::clamp(std::trunc(idx.toDouble()), 0.0, double(std::max<qsizetype>(0, out.tabs.size() - 1)));
        out.index = int(clamped);
    } else if (!idx.isUndefined() && !idx.isNull()) {
        out.problems << QStringLiteral("\"idx\" is not a number");
    }
    return out;
}

} // namespace ChatTabStore
