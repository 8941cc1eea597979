#pragma once

class DevServer;

// The back-end's copy of the credentials vault: one whole list per account,
// read and written whole.
//
//   GET /api/credentials   bearer -> {"credentials": [...]} ([] for a new account)
//   PUT /api/credentials   bearer; body {"credentials": [...]} replaces the list
//                          -> {"ok": true, "count": n}; 400 for any other body
void addCredentialsRoutes(DevServer &server);
