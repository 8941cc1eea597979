#pragma once

class DevServer;

// The back-end's speech transcription as the stand-in plays it.
//
//   POST /api/ai/whisper   bearer; multipart/form-data with a text field
//        "language" and a file part "audio". Recorded in the AI state
//        (ai_routes.h) with the body {"language", "audio": {"filename",
//        "contentType", "size"}}; answered with the next reply scripted
//        under "/api/ai/whisper" ({"text": "..."}), else 503. A body that is
//        not such a form gets 400.
void addWhisperRoutes(DevServer &server);
