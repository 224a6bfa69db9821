/*
 * Steps a fresh headless engine at a fixed frame time, emptying the log before building the engine
 * so that lines logged during construction still count.
 */
#include "support/test_world.h"

#include <cmath>

TestWorld::TestWorld(double frameTime) : m_frameTime(frameTime) {
    engine::log::setup({}, false);
    engine::log::clearLines();
    m_engine = std::make_unique<engine::Engine>();
}

TestWorld::~TestWorld() { m_engine.reset(); }

void TestWorld::frames(int n) {
    for (int i = 0; i < n; ++i) m_engine->frame(m_frameTime);
}

// The 1e-9 absorbs division error: a quotient a hair above 30 gives 30 frames, not 31.
void TestWorld::seconds(double s) { frames(static_cast<int>(std::ceil(s / m_frameTime - 1e-9))); }

int TestWorld::errorLines() const {
    int n = 0;
    for (const auto& l : engine::log::lines())
        if (l.level == engine::log::Level::Error) ++n;
    return n;
}
