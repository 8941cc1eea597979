#pragma once

class DevServer;

// Task exchange between accounts: a profile per account with a unique
// nickname ("@" first), tasks sent to a nickname and the receiver's events.
//
//   GET  /api/profile                 -> {"profile": {"name", "nickname"} or null}
//   PUT  /api/profile                 {"name", "nickname"} -> {"profile"}; 400 unless the
//                                     nickname starts with "@"; 409 when another account has it
//   POST /api/tasks/exchange          {"receiverNickname", "task", "note"?} -> 201 {"record"};
//                                     404 for an unknown nickname
//   GET  /api/tasks/exchange?box=inbox -> {"records": [...]} oldest first
//   GET  /api/tasks/exchange/events   -> {"events": [...]} each event handed out once
void addExchangeRoutes(DevServer &server);
