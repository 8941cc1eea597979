#pragma once

// The desktop's font configuration (its XML files and font caches), read
// once per process. Qt reads it the first time a widget measures text; read
// on a spare thread while the application object connects to the display, it
// is ready by then. Safe from any thread and at any time: the library keeps
// one configuration, and a second reader finds it made.
void warmFontConfig();
