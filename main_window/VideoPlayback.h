#pragma once
// The rules of the main window's video playback that need no window.
#include <cstdint>
#include <string>

// "HH:MM:SS" of a number of seconds, hours counted on past 24.
std::string PlayTimeText(std::int64_t seconds);
// Whether a progress record is dropped: every third ordinary one (the
// counter a multiple of 3), never one of kind 2. Updates the counter.
bool DropProgressRecord(std::uint8_t& tick, std::int32_t kind);
// The bar's value (0..100) at a position; 0 for a duration of 0 or less.
int PlayBarValue(std::int64_t seconds, std::int64_t duration);
// The position a bar value seeks to; -1 (no seek) for a duration of 0 or less.
std::int64_t SeekSecondsOf(int value, int minimum, int maximum, std::int64_t duration);
