#pragma once

#include <QString>

// Where a vault login may be typed. A login belongs to the site its service
// names: the registrable domain of that host (the part a registrant owns,
// found with the public suffix list: "login.bank.co.kr" -> "bank.co.kr"). A
// page is on that site when its host is that domain or a subdomain of it.
// An address given by number stands only for itself.
namespace SiteMatch {

// The registrable domain of a host, lower case without a final dot; the
// address itself for an IP address; empty when the host is itself a public
// suffix ("co.kr") or no host at all.
QString registrableDomain(const QString &host);

// The site of a vault entry's service ("bank.example", "https://www.bank.example/login",
// "bank.example/path"); empty when the service names no host ("kakao").
QString siteOfService(const QString &service);

// Whether a page's host is the site or a subdomain of it.
bool hostOnSite(const QString &host, const QString &site);

// The host of the first web address in a text, lower case; empty when none.
QString firstHostIn(const QString &text);

// Tests only: the public suffix list to read (empty: the system's).
void setSuffixListForTests(const QString &path);

} // namespace SiteMatch
