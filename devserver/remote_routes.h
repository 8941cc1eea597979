#pragma once

class DevServer;

// The back-end's queue of remote coding jobs, one queue per account (the
// bearer token's). A job is "pending" until a desktop takes it, "inflight"
// while it runs there, then "completed", "failed" or "cancelled".
//
//   POST   /api/remote/dispatch         {"prompt", "target", "workspacePath"?, "mode", "submit"}
//                                       -> {"jobId", "job"}; 400 without a prompt text
//   GET    /api/remote/dispatch?limit=n -> {"jobs": [...]} newest first (n at most 50, 12 by default)
//   GET    /api/remote/jobs/pending?wait=s
//                                       held up to s seconds (at most 20) until a job of the
//                                       account is pending; -> {"job": {...}} (now "inflight",
//                                       handed out once) or 204 when none came
//   GET    /api/remote/jobs/{id}        -> {"job": {...}}; 404 for an unknown id
//   PATCH  /api/remote/jobs/{id}        {"status": "completed"|"failed", "output"|"error"} -> {"job"}
//   DELETE /api/remote/jobs/{id}        cancels a pending job -> {"job"}; 409 once taken, 404 unknown
void addRemoteRoutes(DevServer &server);
