// The game in a window: what `citydrive` runs when it is built with render/ and a display exists.
#pragma once

namespace citydrive {

class Session;
struct Options;

namespace render {

// Plays the booted session in a 1280×720 window until the player closes it or the game quits;
// returns the exit code. With --frames N it stops after N frames, each of --frame-time seconds
// (so a run shows the same moment on any machine); --screenshot FILE then writes the last picture
// as a PNG.
int runWindow(Session& session, const Options& options);

}  // namespace render
}  // namespace citydrive
