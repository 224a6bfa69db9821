// A session of the real game inside a test, as the runner plays scripts: its own output streams,
// booted, with script lines played into it. A line that fails is the test's failure, with what the
// session printed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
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

// What a player's press changed, as the dump shows it, without the clock (a key acts in the frame
// it is read, a script's press just before, so times may differ by a frame): the scene, what is
// shown, the stored values, the events' names and the adverts asked for. Two ways of pressing the
// same control must leave the same outcome.
inline nlohmann::json pressOutcome(citydrive::Session& s) {
    const nlohmann::ordered_json d = s.dump();
    nlohmann::json events = nlohmann::json::array(), ads = nlohmann::json::array();
    for (const auto& e : d["events"]) events.push_back(e["name"].get<std::string>());
    for (const auto& a : d["ads"])
        ads.push_back(a["kind"].get<std::string>() + " " + a["name"].get<std::string>());
    return {{"scene", d["scene"].dump()},
            {"shown", d["shown"].dump()},
            {"prefs", d["prefs"].dump()},
            {"events", events},
            {"ads", ads}};
}
