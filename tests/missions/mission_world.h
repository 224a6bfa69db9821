// The gameplay test scene with the real mission pieces built into it (scenes/missions_content.cpp),
// the player driving car 0. The car's controller is switched off so that a test can set the speed
// the missions read; `speed(kmh)` does that.
#pragma once

#include <string>
#include <vector>

#include "gameplay/gameplay_world.h"
#include "missions/drift_point_system.h"
#include "missions/mission_handling.h"
#include "missions/money_anim_off.h"
#include "missions/speed_camera.h"
#include "missions/street_pickups.h"
#include "platform/analytics_service.h"
#include "scenes/city/city.h"
#include "scenes/missions_content.h"

namespace missions_test {

class MissionWorld : public gameplay_test::GameplayWorld {
  protected:
    void SetUp() override {
        start();
        {
            engine::Engine::BuildScope scope(e());
            engine::GameObject& hud = e().createObject("HUD");
            hud.addComponent<engine::Canvas>();
            // The speed-camera pop-up and panel texts, as the gameplay scene makes them.
            engine::GameObject& check = e().createObject("SpeedCheck", &hud.transform());
            check.addComponent<engine::Image>();
            check.setActive(false);
            gm().speedCheckObject = &check;
            gm().speedCheckText = &e().createObject("Text", &check.transform()).addComponent<engine::Text>();
            gm().CurrentSpeed = &e().createObject("CurrentSpeed").addComponent<engine::Text>();
            // The tests switch the car's controller off to set its speed, so it rests on its hull
            // rather than its wheels; a solid slab under the thin ground keeps a hull that lands
            // on it from sinking through, as the city's solid roads do.
            engine::GameObject& slab = e().createObject("Slab");
            slab.transform().setPosition({0, -0.5f, 0});
            slab.addComponent<engine::BoxCollider>().size = {1000, 1, 1000};
            citydrive::city::CityPlaces places;
            places.jumpStart = {{0, 0.6f, 140}, engine::Quat::identity()};
            scenes::buildMissions(e(), gm(), hud, places);
        }
        w.frames(1);
        enter(0);
        ASSERT_TRUE(gm().CarScript);
    }

    MissionHandling& mh() { return *MissionHandling::Instance; }
    MoneyAnimOff& coins() { return *gm().MoneyAnim->getComponent<MoneyAnimOff>(); }

    void speed(float kmh) {
        engine::CarController& car = *gm().CarScript;
        car.setEnabled(false);
        car.speed = kmh;
    }

    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& ev : e().service<engine::AnalyticsService>().events()) out.push_back(ev.name);
        return out;
    }
    int count(const std::string& name) {
        int n = 0;
        for (const std::string& ev : events()) n += ev == name;
        return n;
    }
    int coinsHeld() { return Tessel::RacingGame::Economy::instance->GetCoins(); }

    // Offers `mission`, accepts it and runs through its set-up (up to 2 s of game time).
    void startMission(int mission) {
        mh().Offer(mission);
        ASSERT_TRUE(mh().offerOpen());
        mh().AcceptMission();
        w.seconds(2.2);
        ASSERT_TRUE(mh().StartMission) << "mission " << mission << " did not start";
    }
};

}  // namespace missions_test
