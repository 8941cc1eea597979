#pragma once

#include "providers/memo/memo_text.h"

#include <QString>

// Timing of the analysis cycle; tests shorten it.
struct MemoTimings
{
    int pagesSaveMs = 250;    // edits within this window are encoded once
    int editPauseMs = 2000;   // analysis after the last keystroke inside a line
    int analysisGapMs = 3000; // never two analysis starts closer than this
    int undoCompletionMs = 6000; // how long the notice offers to take a completion back
    int undoPageRemovalMs = 8000; // how long the notice offers to take a page's removal back
    // Pages of at least this many lines, or of at least this many
    // characters, are read by the local parser on a worker thread: 10,000
    // lines hold a thread for hundreds of milliseconds, and one line of
    // 200,000 characters for tens.
    int offThreadParseLines = 2000;
    int offThreadParseChars = 20'000;
    // A new list of at least this many tasks is told apart from the last
    // one (which of its tasks are new) on a worker thread.
    int offThreadNewLinesTasks = 2000;
    // A start-up reading held for the first frame lands at the latest after
    // this, should no frame come.
    int primedHoldMaxMs = 1000;
    // While a reading is held, the reminders due within this much are armed
    // at once; the rest when it lands. Well beyond primedHoldMaxMs, so that
    // none falls between the two.
    int primedSoonAlarmsMs = 10'000;

    // Whether the local parser reads this text on a worker thread.
    bool parsesOffThread(const QString &text) const
    {
        return text.size() >= offThreadParseChars || MemoText::lineCount(text) >= offThreadParseLines;
    }
};
