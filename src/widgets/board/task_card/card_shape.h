#pragma once

#include <QString>

#include <array>
#include <span>

// What decides the height of a task card besides its width: the title, its
// width on one line, the chips under it and the marks beside it. Taken once
// per task; a new width needs no new text measuring.
struct TaskCardShape
{
    QString title;
    // The title's width on one line, or a little more: an estimate that is
    // never short of it.
    int titleAdvance = 0;
    // Full card: the chips under the title, in order; at most five, kept in
    // place (the board holds a shape for every task it lists).
    std::array<int, 5> chipWidthSlots{};
    int chipCount = 0;
    std::span<const int> chipWidths() const { return {chipWidthSlots.data(), size_t(chipCount)}; }
    void addChip(int width) { chipWidthSlots[size_t(chipCount++)] = width; }
    bool alarm = false;
    bool clarify = false;
    bool subtasks = false;
};
