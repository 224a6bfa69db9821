// A session of the real game inside a test, as the runner plays scripts: its own output streams,
// booted, with script lines played into it. A line that fails is the test's failure, with what the
// session printed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/runner/session.h"

class PlayedSession {
  public:
    // The line that takes a script from the launch scene into the city.
    static constexpr const char* kIntoTheCity =
        "allow error \"[error] Ads: 2\"\nframes 1\nload GamePlay\nframes 2\n";

    PlayedSession() {
        m_cfg.out = &out;
        m_cfg.err = &err;
        m_session = std::make_unique<citydrive::Session>(m_cfg);
    }

    bool boot() { return m_session->boot(); }
    void play(const std::string& lines, const std::string& name = "test.txt") {
        const citydrive::script::Script s = m_session->parse(lines, name);
        ASSERT_TRUE(s.ok()) << s.errors[0];
        const citydrive::RunResult r = m_session->run(s);
        ASSERT_EQ(r.exitCode, 0) << r.message << "\n" << err.str();
    }
    citydrive::Session& session() { return *m_session; }
    engine::Engine& engine() { return m_session->engine(); }

    std::ostringstream out, err;

  private:
    citydrive::SessionConfig m_cfg;
    std::unique_ptr<citydrive::Session> m_session;
};
