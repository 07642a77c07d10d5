#pragma once

// The connection speed of [itm] speed: bits per second, typed by the user in Mbit/s. The
// traffic meter's top is the line's speed in bytes per second.
namespace TLineSpeed {

constexpr int StoredDefault = 2400;   // what [itm] speed reads when absent
constexpr double DefaultMbit = 100;   // offered when nothing was chosen yet

// The speed a stored value stands for: the old default was written by closing the dialog
// without a choice, so it (like a missing value) means DefaultMbit; 0 stays 0.
int InEffect(int stored);
// Mbit/s to bits per second, within 1 .. the largest value the key holds.
int FromMbit(double mbit);
double ToMbit(int bitsPerSecond);
// The meter's top: 8 bits a byte; 0 for 0.
int BytesPerSecond(int bitsPerSecond);

} // namespace TLineSpeed
