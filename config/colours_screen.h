#pragma once
// The colour chooser: the colour table edited on a live sample of each
// attribute ("Set Colors").

/// Runs the colour chooser. The screen-writing method setting is applied
/// first; the edited colours stay in effect (the configuration file keeps
/// them when it is saved).
void colours();

/// The highest value of a colour-table column: 3 for styles, 7 for colours.
int colour_highest(int column);
