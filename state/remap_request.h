// The game's settings screen asks the desktop window to open its screen of key and pad bindings
// (its "Controls..." choice): the game only counts the requests, and the window, which owns that
// screen, opens it whenever the count has grown since it last looked. Headless runs have no such
// screen; the count still grows, so a script sees the request was made.
#pragma once

namespace remaprequest {

void ask();
// Requests made so far in this run.
unsigned count();

}  // namespace remaprequest
