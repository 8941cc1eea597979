#pragma once

class HttpAdapter;

// Test-only routes under /__control/. Only servers started with control
// enabled have them, so a stand-in run for the app cannot be steered by it.
//   POST   /__control/faults  {"path":"/api/x","count":1,"status":503,"delayMs":0,"drop":false,"loseAnswer":false}
//   DELETE /__control/faults  disarms every fault
// "status" 0 (the default) lets the route answer after "delayMs"; "loseAnswer"
// lets it do its work and then drops the connection; a fault that neither
// fails, delays nor drops is refused.
void addControlRoutes(HttpAdapter &http);
