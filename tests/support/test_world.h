// A headless engine for one test: fresh objects, time and log, stepped at a fixed frame time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/log.h"

class TestWorld {
  public:
    explicit TestWorld(double frameTime = 1.0 / 60.0);
    ~TestWorld();

    engine::Engine& engine() { return *m_engine; }
    engine::GameObject& make(const std::string& name, engine::Transform* parent = nullptr) {
        return m_engine->createObject(name, parent);
    }
    void frames(int n = 1);
    void seconds(double s);  // whole frames covering s seconds of unscaled time
    double frameTime() const { return m_frameTime; }
    // Log lines since the world was made.
    std::vector<engine::log::Line> logLines() const { return engine::log::lines(); }
    bool logged(const std::string& needle) const { return engine::log::contains(needle); }
    int errorLines() const;

  private:
    std::unique_ptr<engine::Engine> m_engine;
    double m_frameTime;
};
