#pragma once

class DevServer;

// The shared-image reading through the Gemini proxy, tag
// "share-receiver.image": answered from the reply script like every proxy
// tag, after a check that the payload is the generate-content body the app
// sends for an image:
//   {"contents": [{"parts": [{"text": prompt},
//                            {"inline_data": {"mime_type": "image/...", "data": Base64}}]}],
//    "generationConfig": {"responseMimeType": "application/json", "temperature": number}}
// A payload of another shape gets 400 naming what is wrong.
void addShareImageRoutes(DevServer &server);
