#pragma once

#include <QString>

// What the user is told about one integration's connection. Every view (the
// connectors sheet, the quick-button chips, the Settings tiles) shows this one
// value, so they cannot disagree.
enum class LinkState {
    notConnected, // nothing stored: the user has not connected it
    connecting,   // credentials stored, the first answer not in yet
    connected,    // the peer accepted the credentials
    refused,      // the peer refused them several times: retrying stopped
    offline,      // the peer could not be reached: retrying with back-off
};

// The short status line of a state, in the user's language.
QString linkStateLabel(LinkState state, bool korean);
// What the user does about it, for the refused and offline states (empty otherwise).
QString linkStateHint(LinkState state, bool korean);

// Named limits of the retry rule; tests shorten the intervals.
struct LinkRetryPolicy
{
    int maxRefusals = 3;           // refusals in a row before retrying stops
    int firstBackoffMs = 5'000;    // the first wait after a failure
    int maxBackoffMs = 300'000;    // back-off never waits longer than this
};

// The retry rule every integration shares. A refused credential (the peer
// answered "not authorised") is tried again only a few times: after that it
// will not get better by itself, and each retry is a log line and a request
// for nothing. An unreachable peer is tried again for ever, each wait twice
// the last up to a ceiling, because the network comes back on its own.
class LinkHealth
{
public:
    LinkState state() const { return _state; }
    int refusals() const { return _refusals; }
    int failures() const { return _failures; }
    LinkRetryPolicy &policy() { return _policy; }
    const LinkRetryPolicy &policy() const { return _policy; }

    // Nothing stored: no state to report, counts cleared.
    void setNotConnected();
    // A fresh attempt with credentials the user just gave: counts cleared.
    void setConnecting();
    void setConnected();
    // The peer refused the credentials. True when one more try is allowed
    // (state stays connecting); false when retrying stops (state refused).
    bool noteRefused();
    // A refusal that needs no second opinion (the user's own check of a
    // token just given): refused at once, no retry.
    void setRefused();
    // The peer could not be reached: state offline; returns the wait before
    // the next try.
    int noteUnreachable();
    // The wait before the next try after the failures seen so far.
    int backoffMs() const;

private:
    LinkState _state = LinkState::notConnected;
    LinkRetryPolicy _policy;
    int _refusals = 0;
    int _failures = 0;
};
