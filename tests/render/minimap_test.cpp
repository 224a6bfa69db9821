// The city's map: how the minimap turns the city with the player's heading, that its markers stand
// where the scene's objects are in the real gameplay scene (the player on foot and at the wheel,
// the parked and the called cars, the speed cameras, the cash left in the streets, and during a
// jump mission its ramps and the one ahead to make for), and, in the window, that the minimap
// stands clear of every control, draws its markers where it says, and that M opens and closes the
// full map. With CITYDRIVE_SHOT_DIR set, the window's pictures are written there too.
#include "render/minimap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gameplay/city_map.h"
#include "gameplay/dummy_car.h"
#include "gameplay/game_manager.h"
#include "missions/jump_missions.h"
#include "missions/speed_camera.h"
#include "missions/street_pickups.h"
#include "render/game_window.h"
#include "support/played_session.h"

using citydrive::render::MapView;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

TEST(MapView, TheMapTurnsWithTheHeadingSoWhatIsAheadIsUp) {
    struct Case {
        const char* name;
        float heading;
        Vec3 world;  // 10 m from the middle
        Vec2 screen;
    };
    // 100 pixels a side show 50 m: 2 pixels a metre; the middle (0, 0, 0) is at (200, 300).
    const Case cases[] = {
        {"north up, a point north", 0, {0, 0, 10}, {200, 280}},
        {"north up, a point east", 0, {10, 0, 0}, {220, 300}},
        {"facing east, a point east is ahead", 90, {10, 0, 0}, {200, 280}},
        {"facing east, a point south is on the right", 90, {0, 0, -10}, {220, 300}},
        {"facing south, a point north is behind", 180, {0, 0, 10}, {200, 320}},
        {"facing west, a point north is on the right", -90, {0, 0, 10}, {220, 300}},
        {"height is left out", 0, {0, 25, 10}, {200, 280}},
    };
    for (const Case& c : cases) {
        MapView v;
        v.centre = {200, 300};
        v.half = 100;
        v.metres = 50;
        v.heading = c.heading;
        const Vec2 p = v.toScreen(c.world);
        EXPECT_NEAR(p.x, c.screen.x, 1e-3f) << c.name;
        EXPECT_NEAR(p.y, c.screen.y, 1e-3f) << c.name;
    }
}

// The markers of one kind, their places.
std::vector<Vec3> placesOf(const CityMap& map, MapMarkerKind kind) {
    std::vector<Vec3> out;
    for (const MapMarker& m : map.markers())
        if (m.kind == kind) out.push_back(m.position);
    return out;
}

bool samePlaces(std::vector<Vec3> a, std::vector<Vec3> b) {
    if (a.size() != b.size()) return false;
    auto order = [](const Vec3& p, const Vec3& q) { return p.x != q.x ? p.x < q.x : p.z < q.z; };
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Vec3::distance(a[i], b[i]) > 0.01f) return false;
    return true;
}

template <class T>
std::vector<Vec3> placesOfObjectsWith(
    engine::Engine& e, const std::function<bool(const T&)>& keep = [](const T&) { return true; }) {
    std::vector<Vec3> out;
    std::function<void(GameObject&)> walk = [&](GameObject& go) {
        if (const T* c = go.getComponent<T>(); c && go.activeInHierarchy() && keep(*c))
            out.push_back(go.transform().position());
        for (engine::Transform* child : go.transform().children()) walk(child->gameObject());
    };
    for (GameObject* root : e.roots()) walk(*root);
    return out;
}

class CityMapInTheCity : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(game.boot());
        game.play(PlayedSession::kIntoTheCity, "city.txt");
    }
    void update() { map.update(game.engine()); }
    GameManager& gm() { return *GameManager::instance; }

    PlayedSession game;
    CityMap map;
};

TEST_F(CityMapInTheCity, MarkersStandWhereTheObjectsAre) {
    update();
    ASSERT_TRUE(map.available());
    EXPECT_GT(map.streets().size(), 300u) << "the lanes of the grid's streets";
    ASSERT_TRUE(map.hasPlayer());
    EXPECT_LT(Vec3::distance(map.markers().front().position, gm().Character->transform().position()), 0.01f);

    EXPECT_TRUE(samePlaces(placesOf(map, MapMarkerKind::SpeedCamera),
                           placesOfObjectsWith<Tessel::RacingGame::SpeedCamera>(game.engine())));
    EXPECT_EQ(placesOf(map, MapMarkerKind::SpeedCamera).size(), 6u);
    EXPECT_TRUE(
        samePlaces(placesOf(map, MapMarkerKind::Cash), placesOfObjectsWith<MoneyCollection>(game.engine())));
    EXPECT_FALSE(placesOf(map, MapMarkerKind::Cash).empty());
    const std::vector<Vec3> parked = placesOfObjectsWith<DummyCar>(game.engine());
    EXPECT_EQ(parked.size(), 5u);
    EXPECT_TRUE(samePlaces(placesOf(map, MapMarkerKind::ParkedCar), parked));
    EXPECT_TRUE(placesOf(map, MapMarkerKind::Ramp).empty()) << "ramps show during a jump mission only";

    // At the wheel the player is the car, facing its way; its parked twin is off the map.
    game.play("enter nearest\ndrive 1 0.3\nseconds 2\n", "drive.txt");
    update();
    ASSERT_TRUE(map.hasPlayer());
    const GameObject& car = *gm().PlayerCar;
    EXPECT_LT(Vec3::distance(map.markers().front().position, car.transform().position()), 0.01f);
    EXPECT_NEAR(map.markers().front().heading, engine::mathf::headingOf(car.transform().forward()), 0.01f);
    EXPECT_EQ(placesOf(map, MapMarkerKind::ParkedCar).size(), 4u);

    // A bundle driven through is gone from the map until it comes back.
    const std::vector<Vec3> cash = placesOf(map, MapMarkerKind::Cash);
    const Vec3 bundle = cash.front();
    game.play("teleport @car " + std::to_string(bundle.x) + " 0.6 " + std::to_string(bundle.z - 8) +
                  " 0\ndrive 0.6 0\nseconds 2\n",
              "cash.txt");
    update();
    const std::vector<Vec3> left = placesOf(map, MapMarkerKind::Cash);
    EXPECT_EQ(left.size(), cash.size() - 1);
    EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                             [&](const Vec3& p) { return Vec3::distance(p, bundle) < 0.01f; }));
    EXPECT_TRUE(samePlaces(left, placesOfObjectsWith<MoneyCollection>(
                                     game.engine(), [](const MoneyCollection& m) { return !m.taken(); })));
}

TEST_F(CityMapInTheCity, TheCalledCarIsMarkedAsSuch) {
    game.play(
        "press HUD/CharacterUI/Phone\npress HUD/Mobile/Home/CallCar\npress HUD/Mobile/Cars/Car3\nseconds "
        "0.5\n",
        "call.txt");
    for (int i = 0; i < CityMap::kGatherEvery; ++i) update();
    ASSERT_TRUE(gm().SpawnCar);
    const std::vector<Vec3> called = placesOf(map, MapMarkerKind::CalledCar);
    ASSERT_EQ(called.size(), 1u);
    EXPECT_LT(Vec3::distance(called.front(), gm().SpawnCar->transform().position()), 0.01f);
    EXPECT_EQ(placesOf(map, MapMarkerKind::ParkedCar).size(), 5u) << "the five in the car park";
}

TEST_F(CityMapInTheCity, AJumpMissionShowsItsRampsAndTheOneAheadToMakeFor) {
    game.play("enter nearest\nmission offer 3\nmission accept\nseconds 2.2\nexpect shown HUD/JumpCountBG\n",
              "jump.txt");
    update();
    const JumpMissions& jumps = *JumpMissions::Instance;
    std::vector<Vec3> ramps;
    for (const auto& r : jumps.Ramps) ramps.push_back(r->transform().position());
    ASSERT_FALSE(ramps.empty());
    EXPECT_TRUE(samePlaces(placesOf(map, MapMarkerKind::Ramp), ramps));
    // The jump road carries no traffic and has no lanes, but the map shows it: every ramp stands
    // on one of the map's streets.
    for (const Vec3& r : ramps) {
        const bool onAStreet =
            std::any_of(map.streets().begin(), map.streets().end(), [&](const MapStreet& st) {
                const Vec3 ab = st.to - st.from;
                const float len2 = ab.x * ab.x + ab.z * ab.z;
                const float t =
                    len2 > 0
                        ? std::clamp(((r.x - st.from.x) * ab.x + (r.z - st.from.z) * ab.z) / len2, 0.f, 1.f)
                        : 0.f;
                return std::hypot(st.from.x + ab.x * t - r.x, st.from.z + ab.z * t - r.z) <= st.width / 2;
            });
        EXPECT_TRUE(onAStreet) << "a ramp at " << r.x << ", " << r.z << " off the map's streets";
    }
    EXPECT_FALSE(map.objective().empty());
    // The target is a ramp ahead of the car, the nearest of those: the car faces up the road.
    const std::vector<Vec3> target = placesOf(map, MapMarkerKind::Target);
    ASSERT_EQ(target.size(), 1u);
    const GameObject& car = *gm().PlayerCar;
    const Vec3 at = car.transform().position(), ahead = car.transform().forward();
    const Vec3 to = target.front() - at;
    EXPECT_GT(to.x * ahead.x + to.z * ahead.z, 0.f) << "the target lies ahead";
    for (const Vec3& r : ramps) {
        const Vec3 d = r - at;
        if (d.x * ahead.x + d.z * ahead.z > 0.7071f * std::hypot(d.x, d.z)) {
            EXPECT_LE(std::hypot(to.x, to.z), std::hypot(d.x, d.z) + 0.01f) << "a nearer ramp stands ahead";
        }
    }
}

// ---- in the window ------------------------------------------------------------------------------

constexpr int kWidth = 1280, kHeight = 720;

class MinimapWindow : public CityMapInTheCity {
  protected:
    void SetUp() override {
        CityMapInTheCity::SetUp();
        if (HasFatalFailure()) return;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        citydrive::render::WindowConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.vsync = false;
        config.sound = false;
        window = std::make_unique<citydrive::render::GameWindow>(game.engine(), config);
        std::string error;
        if (!window->open(error)) {
            window.reset();
            if (error.rfind("the window's shaders", 0) == 0) FAIL() << error;
            GTEST_SKIP() << "no OpenGL 3.3 context on SDL's offscreen driver here: " << error;
        }
    }
    void draw(const std::string& shot) {
        window->pumpEvents();
        window->frame(1.0 / 60.0);
        int w = 0, h = 0;
        pixels = window->readPixels(w, h);
        if (const char* dir = std::getenv("CITYDRIVE_SHOT_DIR")) {
            std::string error;
            window->saveScreenshot(std::filesystem::path(dir) / shot, error);
        }
    }
    // The pixel nearest to `p` of the marker's colour, within `within` pixels; how far it is (a
    // large number when there is none).
    float nearestOfColour(Vec2 p, unsigned colour, int within = 6) const {
        const int r = colour & 0xff, g = (colour >> 8) & 0xff, b = (colour >> 16) & 0xff;
        float best = 1e9f;
        for (int dy = -within; dy <= within; ++dy)
            for (int dx = -within; dx <= within; ++dx) {
                const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                const std::size_t i =
                    (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
                if (std::abs(pixels[i] - r) + std::abs(pixels[i + 1] - g) + std::abs(pixels[i + 2] - b) < 40)
                    best = std::min(best, std::hypot(static_cast<float>(dx), static_cast<float>(dy)));
            }
        return best;
    }
    void key(SDL_Keycode sym, SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        window->handleEvent(e);
        e.type = SDL_KEYUP;
        window->handleEvent(e);
    }
    // Every shown control, and whether one overlaps the minimap's square.
    bool minimapCoversAControl() const {
        const auto& v = window->minimap().cornerView();
        if (!v) return false;
        const auto& items = window->layout().items();
        return std::any_of(items.begin(), items.end(), [&](const citydrive::render::UiItem& it) {
            return citydrive::render::isPressControl(it.kind) && it.rect.min.x < v->centre.x + v->half &&
                   v->centre.x - v->half < it.rect.max.x && it.rect.min.y < v->centre.y + v->half &&
                   v->centre.y - v->half < it.rect.max.y;
        });
    }

    std::unique_ptr<citydrive::render::GameWindow> window;
    std::vector<std::uint8_t> pixels;
};

TEST_F(MinimapWindow, TheMinimapStandsClearOfTheControlsAndDrawsItsMarkersWhereItSays) {
    if (!window) return;
    draw("minimap-on-foot.png");
    ASSERT_TRUE(window->minimap().cornerView()) << "on foot";
    const Vec2 onFoot = window->minimap().cornerView()->centre;
    EXPECT_FALSE(minimapCoversAControl()) << "on foot";

    // At the wheel, beside a speed camera: the player's arrow in the middle, the camera's dot
    // where the view puts it.
    const Tessel::RacingGame::SpeedCamera* cam =
        game.engine().findObjectOfType<Tessel::RacingGame::SpeedCamera>();
    ASSERT_TRUE(cam);
    const Vec3 c = cam->transform().position();
    game.play("enter nearest\nteleport @car " + std::to_string(c.x + 30) + " 0.6 " +
                  std::to_string(c.z + 30) + " 45\nframes 3\n",
              "beside.txt");
    draw("minimap-driving.png");
    const auto& v = window->minimap().cornerView();
    ASSERT_TRUE(v) << "at the wheel";
    EXPECT_FALSE(minimapCoversAControl()) << "at the wheel";
    EXPECT_NE(v->centre.y, onFoot.y) << "the stick on foot and the steering at the wheel want other places";
    using citydrive::render::markerLook;
    EXPECT_LT(nearestOfColour(v->centre, markerLook(MapMarkerKind::Player).colour), 3.f);
    const Vec2 dot = v->toScreen(c);
    ASSERT_TRUE(v->inside(dot));
    EXPECT_LT(nearestOfColour(dot, markerLook(MapMarkerKind::SpeedCamera).colour), 3.f);

    // M opens the full map, north up, over everything, with every speed camera on it; M closes it.
    key(SDLK_m, SDL_SCANCODE_M);
    draw("full-map.png");
    const auto& full = window->minimap().fullView();
    ASSERT_TRUE(full);
    EXPECT_FALSE(window->minimap().cornerView()) << "the minimap steps aside for the full map";
    EXPECT_EQ(full->heading, 0.f);
    for (const MapMarker& m : window->minimap().map().markers()) {
        if (m.kind != MapMarkerKind::SpeedCamera) continue;
        const Vec2 p = full->toScreen(m.position);
        EXPECT_TRUE(full->inside(p));
        EXPECT_LT(nearestOfColour(p, markerLook(MapMarkerKind::SpeedCamera).colour), 3.f)
            << m.position.x << ", " << m.position.z;
    }
    EXPECT_EQ(window->minimap().fullTitle(), "City map (M closes)");
    // A pad player closes it with the left shoulder, and is told so.
    game.engine().input().noteDevice(engine::Input::Device::Pad);
    draw("full-map-pad.png");
    EXPECT_EQ(window->minimap().fullTitle(), "City map (LB closes)");
    game.engine().input().noteDevice(engine::Input::Device::Keyboard);
    key(SDLK_m, SDL_SCANCODE_M);
    draw("minimap-again.png");
    EXPECT_FALSE(window->minimap().fullView());
    EXPECT_TRUE(window->minimap().cornerView());
}

}  // namespace
