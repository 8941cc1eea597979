#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class PreferenceStore;

// Job results whose report could not be delivered because the account's
// session was gone (signed out, or a refused token with no fresh one). They
// are kept per account under "zarvo_remote_pending_reports" (the per-account
// form) so that they survive a restart and go out once that account is back.
class PendingRemoteReports
{
public:
    struct Report
    {
        QString jobId;
        QJsonObject body;
    };

    explicit PendingRemoteReports(PreferenceStore *store = nullptr) : _store(store) {}
    void setStore(PreferenceStore *store) { _store = store; }

    // A later result for the same job replaces the earlier one.
    void keep(const QString &account, const Report &report);
    QList<Report> list(const QString &account) const;
    void remove(const QString &account, const QString &jobId);

    static constexpr const char *kKey = "zarvo_remote_pending_reports";

private:
    void write(const QString &account, const QList<Report> &reports);

    PreferenceStore *_store = nullptr;
};
