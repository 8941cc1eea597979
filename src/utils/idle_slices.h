#pragma once

// Work done in slices in the event loop's spare turns (a long page coming
// into the editor, its lines laid out, the board's rows under the screen,
// a new task list keyed for the board, the steps that follow an analysis
// and its reminders) runs one slice per turn of the loop. Slices whose timers fell due
// together ran back to back, and a key typed meanwhile waited behind all of
// them: keys are taken once per turn, between the slices of two turns.
namespace IdleSlices {

// Whether the caller may run its slice now: true for the first slice in
// this turn of the main thread's event loop (and always off that thread);
// a caller told no arms its timer again for the next turn.
bool claim();

} // namespace IdleSlices
