#pragma once
// The mouse as a second source of keys: motion gives cursor keys, the left
// button Space and the right button Enter ("Use Mouse").

/// mouse_poll results besides a byte to deliver.
constexpr int MOUSE_READ_KEYBOARD = -1; ///< a key waits (or no mouse): read the keyboard
constexpr int MOUSE_FROM_BUFFER = -2;   ///< a key was pushed into the type-ahead buffer

/// Step 3 of raw_key, entered when "Use Mouse" is YES and the type-ahead
/// buffer is empty: waits for a key or a mouse event. Yields the byte to
/// deliver (Space for the left button, Enter for the right one),
/// MOUSE_FROM_BUFFER after pushing a cursor key (0, scan code), or
/// MOUSE_READ_KEYBOARD when a key waits or no mouse is installed. The first
/// call looks for the mouse; without one it sets "Use Mouse" to NO and shows
/// "Mouse driver not installed".
int mouse_poll();

/// Set once the mouse has been found; never cleared.
extern bool mouse_ready;
/// Set when a multitasker was found at the first mouse use.
extern bool multitasker_present;
