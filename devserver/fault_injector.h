#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What happens to one request that a test chose to fail.
struct Fault
{
    int status = 0;  // 0: answered by its route (after the delay)
    int delayMs = 0; // wait this long before answering or dropping
    bool drop = false; // close the connection without an answer; wins over status
    // The route does its work (a push is stored), then the connection closes
    // before the answer: the client cannot tell what happened.
    bool loseAnswer = false;
};

// Faults armed per exact path, used up one request at a time in the order they
// were armed.
class FaultInjector
{
public:
    void add(const QString &path, int count, const Fault &fault);
    std::optional<Fault> take(const QString &path);
    void clear();

private:
    struct Armed
    {
        int remaining = 0;
        Fault fault;
    };
    QHash<QString, QList<Armed>> _armed;
};
