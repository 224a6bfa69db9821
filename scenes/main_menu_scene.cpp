// The main-menu scene: a showroom hall (a turntable stage with the shown car, the ten cars on their
// pedestals behind it, lights), the turning camera, and the menu's canvases: the main panel, the
// privacy notice, settings, profile, store, exit, the advert pop-up, the daily-rewards window, the
// showroom with its pop-ups and the paint panel, and the coin badge on a canvas of its own so the
// balance is always in view.
//
// Paths the scripts use: Canvas/MainMenu/{Play,Garage,DailyReward,DailySpin,Store,Profile,Settings,
// Exit,FreeCoins}, Canvas/Privacy/Panel/{Accept,Read}, Canvas/Settings/Panel/{Music,Buttons,Tilt,Wheel,
// Close} (scenes/settings_screen.h), Canvas/Profile/Panel/{Name,Age,Close},
// Canvas/Store/Panel/Reward{0,1,2}/{Available,Locked}, Canvas/DailyRewards/Window/Panel/Day{1..7}/Claim,
// .../Close, .../Prize/{Collect,Double},
// Canvas/Showroom/{Next,Previous,BuyCoins,BuyAds,TestDrive,Drive,Paint,Home,Preview,FreeCoins},
// Canvas/Paint/Done, TopBar/Coins/Amount.
#include <memory>
#include <string>
#include <vector>

#include "frontend/camera_orbit_on_ui_panel.h"
#include "frontend/camera_rotate.h"
#include "frontend/car_selection.h"
#include "frontend/cell_pulse.h"
#include "frontend/daily_reward_ui.h"
#include "frontend/daily_rewards.h"
#include "frontend/daily_rewards_interface.h"
#include "frontend/main_menu.h"
#include "frontend/text_input_handler_age.h"
#include "frontend/text_input_handler_name.h"
#include "platform/graphics/animation.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/light.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/sprite.h"
#include "platform/vehicle/vehicle_system.h"
#include "scenes/menu_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_list.h"
#include "scenes/settings_screen.h"
#include "scenes/showroom_cars.h"
#include "state/coins.h"
#include "state/pref_keys.h"
#include "state/scene_refs.h"

namespace scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using menu::Style;
using Tessel::RacingGame::CarSelection;
using Tessel::RacingGame::MainMenu;

namespace {

// The amounts of the store's three reward buttons, in unlocking order.
constexpr int kStoreAmounts[] = {500, 1000, 2000};
// The middle of the hall. The stage, its light ring, the camera rig and the preview target are
// placed as offsets from it, but the floor, walls, lamp and pedestal arc use plain coordinates
// around the origin. Moving the stage means moving those as well.
const Vec3 kStage{0, 0, 0};

// Each call makes a new material, so two solids never share one, even with the same name and
// colour. It is const, so code that wants to change how a solid looks has to go through the
// renderer's own material.
engine::MaterialPtr mat(const char* name, Color c) {
    return std::make_shared<const engine::Material>(name, c);
}

// With no parent the object stands at the root of the scene. The size is given to the renderer and
// not to the transform, so anything later put under the object is not scaled with it.
GameObject& solid(engine::Engine& e, const std::string& name, engine::MeshKind kind, Vec3 pos, Vec3 size,
                  Color c, GameObject* parent = nullptr) {
    GameObject& go = e.createObject(name, parent ? &parent->transform() : nullptr);
    go.transform().setPosition(pos);
    auto& r = go.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.setSharedMaterial(mat(name.c_str(), c));
    return go;
}

// What the hall hands on to the showroom. The spot becomes the place of every car for sale, and
// the ring's renderer becomes the body whose light colour the showroom holds. Both are null until
// buildHall fills them.
struct Hall {
    GameObject* stageSpot = nullptr;
    engine::MeshRenderer* stageLight = nullptr;
};

// The showroom hall: floor, walls, the turntable stage with its light ring, and the ten cars on
// pedestals in an arc behind it.
Hall buildHall(engine::Engine& e) {
    Hall hall;
    GameObject& sun = e.createObject("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<engine::Light>().intensity = 0.9f;
    solid(e, "Floor", engine::MeshKind::Plane, {0, 0, 0}, {80, 1, 80}, {0.16f, 0.17f, 0.20f, 1});
    solid(e, "BackWall", engine::MeshKind::Box, {0, 6, 22}, {80, 12, 0.5f}, {0.10f, 0.12f, 0.18f, 1});
    solid(e, "WallStripe", engine::MeshKind::Box, {0, 3.5f, 21.6f}, {80, 0.3f, 0.2f},
          {1.0f, 0.55f, 0.15f, 1});
    // The stage is 0.2 high and centred at 0.1, so its top lies at 0.2, the height of StageSpot
    // below. The ring under it is 8.1 wide against 7.5, which leaves a rim of 0.3 showing all
    // round. A change to the stage's height has to be carried over to the spot.
    solid(e, "Stage", engine::MeshKind::Cylinder, kStage + Vec3{0, 0.1f, 0}, {7.5f, 0.2f, 7.5f},
          {0.25f, 0.27f, 0.32f, 1});
    GameObject& ring = solid(e, "StageLight", engine::MeshKind::Cylinder, kStage + Vec3{0, 0.05f, 0},
                             {8.1f, 0.1f, 8.1f}, {0.1f, 0.1f, 0.12f, 1});
    hall.stageLight = ring.getComponent<engine::MeshRenderer>();
    // The shared material set by solid() is const, so the emission keyword is switched on through
    // material(0). It is done once here, before the renderer is handed to the showroom as
    // LightColorBody.
    hall.stageLight->material(0).enableKeyword(engine::Material::kEmissionKeyword);
    GameObject& spot = e.createObject("StageSpot");
    spot.transform().setPosition(kStage + Vec3{0, 0.2f, 0});
    spot.transform().setEulerAngles({0, 35, 0});
    hall.stageSpot = &spot;
    GameObject& lamp = e.createObject("StageLamp");
    lamp.transform().setPosition({0, 6, -2});
    auto& point = lamp.addComponent<engine::Light>();
    point.type = engine::LightType::Point;
    point.range = 16;
    point.intensity = 0.8f;
    const auto& offers = showroom::offers();
    for (std::size_t i = 0; i < offers.size(); ++i) {
        // Spreads the cars evenly from -60 to 60 degrees. With ten offers the step is 120 / 9,
        // about 13.3 degrees: the first car stands at -60, the second at about -46.7 and the last
        // at 60. At least two offers are needed, because a single one would make the divisor zero.
        const float a = -60.f + 120.f * static_cast<float>(i) / static_cast<float>(offers.size() - 1);
        // Turns a point 15 units behind the stage by the car's angle, so the pedestals keep the
        // same distance from the middle. At the two ends, 60 degrees off, that gives about 13
        // units sideways and 7.5 back.
        const Vec3 at = engine::Quat::euler({0, a, 0}) * Vec3{0, 0, 15};
        GameObject& pedestal = solid(e, "Pedestal" + std::to_string(i), engine::MeshKind::Cylinder,
                                     at + Vec3{0, 0.3f, 0}, {5.2f, 0.6f, 5.2f}, {0.22f, 0.24f, 0.3f, 1});
        // The pedestal is 0.6 high and centred at 0.3, so the car is set down at 0.6, on its top.
        // A yaw of a + 180 would point the car straight back at the stage; a + 160 leaves it 20
        // degrees off, so that it shows some of its side.
        GameObject& car = e.instantiate(showroom::displayCar(static_cast<int>(i)), at + Vec3{0, 0.6f, 0},
                                        engine::Quat::euler({0, a + 160, 0}));
        car.name = "Display" + std::to_string(i);
        (void)pedestal;
    }
    return hall;
}

// A stat of the shown car: its icon, its caption, the number the showroom writes and its unit.
engine::Text& statLine(GameObject& parent, const std::string& name, const std::string& caption, float y,
                       const std::string& icon, const std::string& unit) {
    // Positions are the centres of the widgets, so the row reads from left to right as icon,
    // caption up to 172, number from 176 to 240 and unit from 246 to 298. That only just fits the
    // 300 wide panel it is used in, so a wider column pushes the next one out.
    menu::picture(parent, name + "Icon", icon, {30, y}, {32, 32});
    menu::label(parent, name + "Caption", caption, {112, y}, {120, 36}, 20, menu::kMuted,
                engine::TextAlignment::Left);
    menu::label(parent, name + "Unit", unit, {272, y}, {52, 36}, 18, menu::kMuted,
                engine::TextAlignment::Left);
    // Only the number is returned, since it is the one part that changes later. It is aligned
    // right and its unit left, so the gap between them stays the same whether the number has one
    // digit or four.
    return menu::label(parent, name, "0", {208, y}, {64, 36}, 26, menu::kInk, engine::TextAlignment::Right);
}

// An OK pop-up inside `parent` that hides itself and the dimming panel.
GameObject& messagePopup(GameObject& parent, const std::string& name, const std::string& title,
                         const std::string& message, GameObject& dimmer) {
    // Built hidden; the caller keeps the returned object so that a script can show it. Where the
    // dimmer is also the parent, hiding the dimmer alone would already clear the screen, but the
    // pop-up would then still be switched on and would come up again the next time the dimmer is
    // opened for another message. OK therefore hides both.
    GameObject& popup = menu::panel(parent, name, title, kit::kCentre, {520, 260});
    menu::label(popup, "Message", message, {264, 160}, {460, 110}, 26);
    // The button's callback runs long after this function has returned, so it captures these
    // references by value and not the function's own parameters.
    engine::Ref<GameObject> self(&popup), dim(&dimmer);
    menu::button(
        popup, "OK", "OK", {264, 60}, {200, 64}, Style::Good,
        [self, dim] {
            refs::show(self, false);
            refs::show(dim, false);
        },
        "icon/Done");
    popup.setActive(false);
    return popup;
}

}  // namespace

// Builds the whole menu in one pass. The hall, cameras, reward rules and the two controllers come
// first, because the panels after them write their widgets into the controllers' fields and bind
// their buttons to the controllers' methods. Each panel is switched off once it is filled, the
// main one included, and nothing here switches one on again, so what the player sees first is left
// to the scripts.
void buildMainMenu(engine::Engine& e) {
    // The widgets name their pictures by string, such as ui/ButtonDark or icon/Coin, so the
    // sprites are defined before the first widget is made.
    menu::defineSprites();
    const Hall hall = buildHall(e);

    // The camera: a rig on the stage turned by CameraRotate; the camera itself is the showroom's
    // Cam, moved from its start to its target place by the camera move.
    GameObject& rig = e.createObject("CameraRig");
    // The rig stands in the middle of the stage, and the camera, its start place and its target
    // place are all its children. Turning the rig therefore swings the three round the car
    // together, and the move from start to target stays right at any angle.
    rig.transform().setPosition(kStage);
    GameObject& cam = e.createObject("Main Camera", &rig.transform());
    cam.tag = std::string(engine::Camera::kMainCameraTag);
    // The same place as CameraTargetPos below, so the scene opens with the camera where the camera
    // move ends. Change the two together.
    cam.transform().setLocalPosition({0, 2.6f, -9.5f});
    // The aim is worked out from where the camera stands now, so this has to follow the line that
    // places it. The point 0.9 above the stage is about the middle of a car and not its wheels.
    cam.transform().lookAt(kStage + Vec3{0, 0.9f, 0});
    auto& camera = cam.addComponent<engine::Camera>();
    camera.backgroundColor = {0.05f, 0.06f, 0.10f, 1};
    camera.farClipPlane = 200;
    GameObject& camStart = e.createObject("CameraStartPos", &rig.transform());
    // Higher and further back than the target place, by 1.6 up and 4.5 back, so the move comes
    // down and in towards the car over nearly 4.8 units.
    camStart.transform().setLocalPosition({0, 4.2f, -14});
    GameObject& camTarget = e.createObject("CameraTargetPos", &rig.transform());
    camTarget.transform().setLocalPosition({0, 2.6f, -9.5f});
    GameObject& stageTarget = e.createObject("CameraTarget");
    stageTarget.transform().setPosition(kStage);
    auto& rotate = rig.addComponent<CameraRotate>();
    rotate.target = &stageTarget;

    // The preview camera circles the car closely.
    GameObject& previewCam = e.createObject("PreviewCam");
    // This carries the same main-camera tag as the showroom's camera. It is switched off below, so
    // the scene starts with one active camera under that tag.
    previewCam.tag = std::string(engine::Camera::kMainCameraTag);
    previewCam.addComponent<engine::Camera>().backgroundColor = {0.02f, 0.02f, 0.04f, 1};
    auto& orbit = previewCam.addComponent<CameraOrbitOnUIPanel>();
    GameObject& previewTarget = e.createObject("PreviewTarget");
    previewTarget.transform().setPosition(kStage + Vec3{0, 0.8f, 0});
    orbit.target = &previewTarget;
    orbit.distance = 6.5f;
    orbit.autoRotationSpeed = 45;
    previewCam.setActive(false);

    // The run-long rules of the daily rewards live with the menu scene.
    auto& rules = e.createObject("DailyRewards").addComponent<DailyRewards>();
    // Each entry holds a name, an amount and a sprite, in the order of the days. The window
    // further down makes seven cells and reads this list by index without checking its length, so
    // it has to be filled before that and must keep at least seven entries.
    rules.rewards = {{"Day 1", 100, "icon/Coin"}, {"Day 2", 200, "icon/Coin"}, {"Day 3", 300, "icon/Coin"},
                     {"Day 4", 500, "icon/Coin"}, {"Day 5", 750, "icon/Coin"}, {"Day 6", 1000, "icon/Coin"},
                     {"Day 7", 2000, "icon/Gift"}};

    GameObject& canvas = kit::canvas(e);
    // Both controllers sit on root objects of their own and not on a panel. Hiding a panel, or the
    // whole canvas, therefore does not switch off the script that runs it.
    auto& menuC = e.createObject("MainMenuController").addComponent<MainMenu>();
    auto& showroom = e.createObject("CarSelection").addComponent<CarSelection>();
    menuC.CarSettings = &engine::Vehicles::settings();

    // ---- main panel ---------------------------------------------------------------------------------
    GameObject& mainPanel = kit::widgetObject(canvas, "MainMenu", kit::kCentre, {1280, 720});
    menuC.MainMenuPannel = &mainPanel;
    menu::textBackdrop(mainPanel, "TitleBack", {210, 620}, {340, 130});
    menu::label(mainPanel, "Title", kit::kGameTitle, {250, 640}, {460, 80}, 60, menu::kGold);
    menu::label(mainPanel, "Subtitle", "open roads, your rules", {250, 590}, {460, 40}, 24, menu::kMuted);
    engine::Ref<MainMenu> m(&menuC);
    // Turns a method into a button callback: op(&MainMenu::ShopOpen) gives a function that calls
    // ShopOpen on the menu at each press. It fits only methods that take nothing and return
    // nothing; VideoPressStore, which needs an amount, gets a lambda of its own.
    auto op = [m](void (MainMenu::*fn)()) { return [m, fn] { ((*m).*fn)(); }; };
    // The menu's operations click themselves; the kit's buttons click too, so bind without it.
    auto bare = [](engine::Button& b, std::function<void()> fn) {
        // This clears every listener on the button and not just the click, so bare has to come
        // before anything else is added. A listener added earlier would be lost without a sign.
        b.onClick.removeAllListeners();
        b.onClick.addListener(std::move(fn));
    };
    // The centre of the next button in the left column, shared by all calls of column. Each button
    // is 64 high and the step is 74, which leaves a gap of 10. The seven buttons run from 500 down
    // to 56; an eighth would land at -18, below the bottom edge.
    float y = 500;
    auto column = [&](const char* name, const char* text, Style style, const char* icon,
                      std::function<void()> fn, bool clicks) -> engine::Button& {
        engine::Button& b = menu::button(mainPanel, name, text, {210, y}, {340, 64}, style, nullptr, icon);
        // The flag says that the operation makes its own click sound, so the kit's listener is
        // replaced; otherwise the operation is added beside it. With an empty fn neither branch
        // runs, and the button keeps what the kit gave it until the caller binds it.
        if (clicks && fn)
            bare(b, std::move(fn));
        else if (fn)
            b.onClick.addListener(std::move(fn));
        y -= 74;
        return b;
    };
    bare(menu::button(mainPanel, "Play", "PLAY", {1060, 110}, {320, 96}, Style::Primary, nullptr, "icon/Play",
                      40),
         op(&MainMenu::PlayButton));
    column(
        "Garage", "GARAGE", Style::Secondary, "icon/Garage",
        [] {
            // The garage flow's own way in: its loading scene, then the scene it names.
            engine::SceneManager::loadScene("Loading");
            prefkeys::SceneName.set("Garage");
        },
        false);
    column("DailyReward", "DAILY REWARD", Style::Secondary, "icon/Gift", op(&MainMenu::onDailyRewardPress),
           false);
    column("DailySpin", "DAILY SPIN", Style::Secondary, "icon/Wheel", op(&MainMenu::onDailySpinPress), false);
    column("Store", "STORE", Style::Secondary, "icon/Store", op(&MainMenu::ShopOpen), true);
    column("Profile", "PROFILE", Style::Secondary, "icon/Profile", op(&MainMenu::ProfilePannelOpen), true);
    column("Settings", "SETTINGS", Style::Secondary, "icon/Settings", op(&MainMenu::SettingOpen), true);
    // Bound further down and not here, because its callback needs the exit panel, which does not
    // exist yet.
    engine::Button& exitBtn = column("Exit", "EXIT", Style::Danger, "icon/Exit", nullptr, false);
    // Kept in a variable because the thank-you pop-up of the advert panel lists this button among
    // the objects it deals with while it is up.
    engine::Button& freeCoins = menu::button(mainPanel, "FreeCoins", "FREE COINS", {1060, 220}, {320, 64},
                                             Style::Good, nullptr, "icon/Video");
    bare(freeCoins, op(&MainMenu::OpenAdpopup));
    bare(menu::button(mainPanel, "Vip", "VIP", {1060, 294}, {320, 64}, Style::Dark, nullptr, "icon/Vip"),
         op(&MainMenu::onVipPress));

    // ---- privacy ------------------------------------------------------------------------------------
    GameObject& privacy = menu::backdrop(canvas, "Privacy");
    menuC.PrivacyPanel = &privacy;
    GameObject& pp = menu::panel(privacy, "Panel", "PRIVACY", kit::kCentre, {720, 420});
    menu::label(pp, "Message",
                "We use adverts and anonymous analytics to keep " + std::string(kit::kGameTitle) +
                    " free. Read how we handle your data in "
                    "our privacy policy.",
                {364, 250}, {640, 170}, 26);
    bare(menu::button(pp, "Read", "PRIVACY POLICY", {200, 80}, {300, 70}, Style::Secondary, nullptr,
                      "icon/Policy"),
         op(&MainMenu::VisitWeb));
    bare(menu::button(pp, "Accept", "ACCEPT", {530, 80}, {300, 70}, Style::Good, nullptr, "icon/Done"),
         op(&MainMenu::PrivacyAccept));
    privacy.setActive(false);

    // ---- settings -----------------------------------------------------------------------------------
    GameObject& settings = menu::backdrop(canvas, "Settings");
    // Centred on the window and large enough to dim a window of any shape behind the screen.
    if (auto* rt = settings.getComponent<engine::RectTransform>()) {
        rt->anchor = {0.5f, 0.5f};
        rt->anchoredPosition = {0, 0};
        // Twice the 1280 by 720 layout in each direction. With the anchor and offset at the
        // centre, the dimming reaches half a layout beyond every edge.
        rt->size = {2560, 1440};
    }
    menuC.settingPannel = &settings;
    const SettingsScreen screen = buildSettingsScreen(settings, "Panel");
    menuC.MusicSlider = screen.volume;
    // The new value is dropped, because onMusicSliderChanged takes no argument. The menu holds the
    // slider itself in MusicSlider, which is why that field is set first.
    screen.volume->onValueChanged.addListener([m](float) { m->onMusicSliderChanged(); });
    // The index ties three things together: the button pressed, the number given to onControlPress
    // and the mark's place in ControlsPressBtns. Button 1 reports 1, and its mark is entry 1 of
    // the list. Changing the order of one without the others would mark the wrong steering choice.
    for (int i = 0; i < 3; ++i) {
        screen.steering[static_cast<std::size_t>(i)]->onClick.addListener([m, i] { m->onControlPress(i); });
        menuC.ControlsPressBtns.push_back(screen.steeringMarks[static_cast<std::size_t>(i)]);
    }
    bare(menu::button(*screen.panel, "Privacy", "PRIVACY POLICY", screen.spareButtonAt,
                      screen.spareButtonSize, Style::Secondary, nullptr, "icon/Policy", 24),
         op(&MainMenu::VisitWeb));
    // The screen is built by shared code, so its close button may come with listeners already on
    // it. They are all removed, and SettingClose alone decides what closing does here.
    bare(*screen.close, op(&MainMenu::SettingClose));
    settings.setActive(false);

    // ---- profile ------------------------------------------------------------------------------------
    GameObject& profile = menu::backdrop(canvas, "Profile");
    menuC.ProfilePannnel = &profile;
    GameObject& prof = menu::panel(profile, "Panel", "PROFILE", kit::kCentre, {640, 440});
    menu::picture(prof, "Avatar", "icon/Profile", {100, 330}, {90, 90}, {0.5f, 0.7f, 1, 1});
    // The test is whether a name was ever saved, not whether it is empty: a player without a saved
    // name is shown as Driver, while a saved name is shown as it stands.
    engine::Text& shownName = menu::label(
        prof, "PlayerName",
        prefkeys::PlayerName.exists() ? std::string(prefkeys::PlayerName.get()) : std::string("Driver"),
        {360, 350}, {380, 50}, 34, menu::kGold, engine::TextAlignment::Left);
    // Both fields point to the same label, so text written through either one replaces what the
    // other shows.
    menuC.PlayerName = &shownName;
    menuC.PlayerNameDeafultText = &shownName;
    menu::label(prof, "NameCaption", "NAME", {90, 250}, {120, 40}, 24, menu::kMuted,
                engine::TextAlignment::Left);
    auto& nameField = menu::field(prof, "Name", "Your name", {390, 250}, {380, 54});
    auto& nameConfirm = menu::label(prof, "NameConfirm", "", {390, 210}, {380, 30}, 18, menu::kMuted);
    auto& nameHandler = nameField.gameObject().addComponent<TextInputHandlerName>();
    nameHandler.inputField = &nameField;
    nameHandler.displayText = &nameConfirm;
    menu::label(prof, "AgeCaption", "AGE", {90, 160}, {120, 40}, 24, menu::kMuted,
                engine::TextAlignment::Left);
    auto& ageField = menu::field(prof, "Age", "Your age", {390, 160}, {380, 54});
    // This limits the length and not the value: 120 fits and 1000 does not, but 999 still gets
    // through the field.
    ageField.characterLimit = 3;
    auto& ageConfirm = menu::label(prof, "AgeConfirm", "", {390, 120}, {380, 30}, 18, menu::kMuted);
    auto& ageHandler = ageField.gameObject().addComponent<TextInputHandlerAge>();
    ageHandler.inputField = &ageField;
    ageHandler.displayText = &ageConfirm;
    bare(menu::button(prof, "Close", "SAVE", {324, 55}, {240, 60}, Style::Good, nullptr, "icon/Done"),
         op(&MainMenu::ProfilePannelClose));
    profile.setActive(false);

    // ---- store --------------------------------------------------------------------------------------
    GameObject& store = menu::backdrop(canvas, "Store");
    menuC.StorePannel = &store;
    GameObject& stp = menu::panel(store, "Panel", "STORE", kit::kCentre, {860, 440});
    menu::label(stp, "Hint", "Watch a video for coins. One offer opens after another.", {434, 360}, {800, 40},
                22, menu::kMuted);
    for (int i = 0; i < 3; ++i) {
        // The centres fall at 154, 434 and 714. The slots are 250 wide and 280 apart, so 30 is
        // left between them.
        const Vec2 at{154.f + 280.f * static_cast<float>(i), 180};
        GameObject& slot = kit::widgetObject(stp, "Reward" + std::to_string(i), at, {250, 230});
        slot.addComponent<engine::Image>().sprite = "ui/ButtonDark";
        menu::picture(slot, "Coin", "icon/Coin", {125, 160}, {70, 70});
        menu::label(slot, "Amount", std::to_string(kStoreAmounts[i]), {125, 100}, {220, 40}, 34, menu::kGold);
        // A copy for the callback, which runs after the loop has ended. The label above and the
        // amount asked for on a press come from the same table entry, so they cannot drift apart.
        const int amount = kStoreAmounts[i];
        engine::Button& watch = menu::button(slot, "Available", "WATCH", {125, 38}, {200, 56}, Style::Good,
                                             nullptr, "icon/Video", 22);
        bare(watch, [m, amount] { m->VideoPressStore(amount); });
        // The lock plate has exactly the place and size of the WATCH button, so a slot is meant to
        // show one or the other. Both start switched on here, and the menu gets them to choose
        // between.
        GameObject& locked = kit::widgetObject(slot, "Locked", {125, 38}, {200, 56});
        locked.addComponent<engine::Image>().sprite = "ui/Pill";
        menu::picture(locked, "Icon", "icon/Lock", {30, 28}, {30, 30});
        menu::label(locked, "Text", "LOCKED", {110, 28}, {140, 56}, 22, menu::kMuted);
        // The two lists are filled side by side: entry i of each belongs to slot i and to
        // kStoreAmounts[i]. A slot added to one list only would shift the pairs after it.
        menuC.RewardAvailableBtns.push_back(&watch.gameObject());
        menuC.RewardLockBtns.push_back(&locked);
    }
    engine::Ref<GameObject> storeRef(&store);
    // The backdrop is hidden here as well as telling the menu, so the store goes away whatever
    // ShopClose itself does with the panel.
    menu::roundButton(stp, "Close", "icon/Close", {850, 430}, 56, Style::Danger, [m, storeRef] {
        m->ShopClose();
        refs::show(storeRef, false);
    });
    store.setActive(false);

    // ---- exit ---------------------------------------------------------------------------------------
    GameObject& exitPanel = menu::backdrop(canvas, "Exit");
    menuC.ExitPannel = &exitPanel;
    GameObject& ep = menu::panel(exitPanel, "Panel", "LEAVE", kit::kCentre, {560, 280});
    menu::label(ep, "Message", std::string("Leave ") + kit::kGameTitle + "?", {284, 180}, {500, 60}, 32);
    bare(menu::button(ep, "Yes", "YES", {150, 70}, {200, 64}, Style::Danger, nullptr, "icon/Exit"),
         op(&MainMenu::onEXIT));
    engine::Ref<GameObject> exitRef(&exitPanel);
    // Staying and leaving mirror each other: this hides the panel and then calls onExitClose,
    // while the Exit button shows it and then calls onExitOpen. In both cases the panel is already
    // in its new state when the menu's method runs.
    menu::button(
        ep, "No", "STAY", {414, 70}, {200, 64}, Style::Good,
        [m, exitRef] {
            refs::show(exitRef, false);
            m->onExitClose();
        },
        "icon/Back");
    exitPanel.setActive(false);
    engine::Ref<GameObject> exitShow(&exitPanel);
    // The listener is added to those the kit put on the button, so the kit's click stays. This is
    // the binding that was put off when the column was built.
    exitBtn.onClick.addListener([m, exitShow] {
        refs::show(exitShow, true);
        m->onExitOpen();
    });

    // ---- advert pop-up ------------------------------------------------------------------------------
    GameObject& adPanel = menu::backdrop(canvas, "AdPanel");
    menuC.AdPannel = &adPanel;
    GameObject& adPopup = menu::panel(adPanel, "Offer", "FREE COINS", kit::kCentre, {560, 320});
    menuC.AdPopup = &adPopup;
    menu::picture(adPopup, "Coin", "icon/Coin", {284, 220}, {80, 80});
    menu::label(adPopup, "Message", "Watch a short video for 1000 coins", {284, 140}, {500, 50}, 26);
    engine::Ref<GameObject> adRef(&adPanel);
    // ShowAD has to run first, because the flag is read as soon as it returns. If it is still
    // unset at that point, no request went out and Failed is called; if it is set, the outcome is
    // left to the advert.
    bare(menu::button(adPopup, "Watch", "WATCH", {170, 60}, {220, 64}, Style::Good, nullptr, "icon/Video"),
         [m] {
             m->ShowAD();
             // Nothing was asked of the handler (none attached, or no advert ready): say so.
             if (!m->onetimeRewardAd2) m->Failed();
         });
    menu::button(
        adPopup, "Close", "LATER", {400, 60}, {180, 64}, Style::Dark,
        [m, adRef] {
            m->CloseAdpopup();
            refs::show(adRef, false);
        },
        "icon/Close");
    adPopup.setActive(false);
    menuC.AdNotready =
        &messagePopup(adPanel, "NotReady", "SORRY", "No video is ready. Try again soon.", adPanel);
    // The 1000 here and in the offer's message is only text. Unlike the store's buttons, ShowAD is
    // given no amount, so the wording has to be kept in step with what the menu pays.
    menuC.RewardGiven = &messagePopup(adPanel, "RewardGiven", "THANKS", "1000 coins are yours!", adPanel);
    // While the thanks stand, the offer's button behind them is out of the way.
    menuC.RewardGiven->addComponent<Tessel::RacingGame::doubleCoinReward>().allObjects = {
        &freeCoins.gameObject()};
    adPanel.setActive(false);

    // ---- daily rewards ------------------------------------------------------------------------------
    GameObject& dailyPanel = kit::widgetObject(canvas, "DailyRewards", kit::kCentre, {1280, 720});
    menuC.DailyRewardPannel = &dailyPanel;
    GameObject& window = menu::backdrop(dailyPanel, "Window");
    auto& ui = window.addComponent<DailyRewardsInterface>();
    ui.canvas = &window;
    ui.dailyRewards = &rules;
    ui.Menu = &menuC;
    menuC.RewardScript = &ui;
    GameObject& dp = menu::panel(window, "Panel", "DAILY REWARDS", {640, 380}, {1100, 460});
    for (int d = 0; d < 7; ++d) {
        // The days stand 150 apart, from 100 for day 1 to 1000 for day 7. Cells 136 wide leave a
        // gap of 14, and the row runs from 32 to 1068 inside the 1100 wide panel.
        const Vec2 at{100.f + 150.f * static_cast<float>(d), 270};
        GameObject& cellGo = kit::widgetObject(dp, "Day" + std::to_string(d + 1), at, {136, 220});
        auto& cell = cellGo.addComponent<DailyRewardUI>();
        auto& pulse = cellGo.addComponent<engine::Animation>();
        pulse.clip = "pulse";
        pulse.wrapMode = engine::WrapMode::Loop;
        pulse.clipLength = 1.2f;
        // The loop is fully set up but switched off, so a cell stands still until something
        // enables its animation. Left on, all seven cells would pulse at once.
        pulse.setEnabled(false);
        cellGo.addComponent<CellPulse>();
        // Makes one full-size look of the cell: the centre 68, 110 with the size 136 by 220 covers
        // it exactly. The three looks lie on top of one another, so one of them is meant to be
        // shown at a time.
        auto look = [&](const char* name, const char* sprite, Color tint) -> GameObject& {
            GameObject& g = kit::widgetObject(cellGo, name, {68, 110}, {136, 220});
            g.addComponent<engine::Image>().sprite = sprite;
            g.getComponent<engine::Image>()->color = tint;
            return g;
        };
        GameObject& avail = look("Available", "ui/ButtonOrange", Color::white());
        GameObject& claimed = look("Claimed", "ui/ButtonDark", {0.7f, 0.7f, 0.7f, 1});
        GameObject& later = look("NotAvailable", "ui/ButtonBlue", {0.75f, 0.8f, 0.95f, 1});
        // Each look carries its own day, picture and amount, because these are its children and
        // disappear when it is hidden. A single set shared by the cell could not change with the
        // look.
        for (GameObject* g : {&avail, &claimed, &later}) {
            menu::label(*g, "Day", "DAY " + std::to_string(d + 1), {68, 195}, {130, 34}, 22);
            menu::picture(*g, "Prize", rules.rewards[static_cast<std::size_t>(d)].sprite, {68, 120},
                          {64, 64});
            // White on every look of the cell: gold on the orange of the day to claim did not read.
            menu::label(*g, "Amount", std::to_string(rules.rewards[static_cast<std::size_t>(d)].reward),
                        {68, 62}, {130, 34}, 26, menu::kInk);
        }
        menu::picture(claimed, "Check", "icon/Check", {104, 150}, {34, 34});
        engine::Ref<DailyRewardsInterface> uiRef(&ui);
        engine::Button& claim = menu::button(cellGo, "Claim", "CLAIM", {68, 22}, {120, 44}, Style::Good,
                                             nullptr, "icon/Gift", 20);
        // Every cell's button makes the same call and passes no day. Which prize is paid is
        // therefore decided by the script and not by the button that was pressed.
        bare(claim, [uiRef] { uiRef->OnClaimClick(); });
        cell.Available = &avail;
        cell.Claimed = &claimed;
        cell.notavailable = &later;
        // The button is a child of the cell and not of the Available look, so it has to be shown
        // and hidden on its own through this field.
        cell.ClaimButton = &claim.gameObject();
        // Added in the order of the days, so entry 0 is day 1 and matches entry 0 of the reward
        // rules.
        ui.Rewards.push_back(&cell);
    }
    auto& due = menu::label(dp, "TimeDue", "", {554, 110}, {700, 40}, 26, menu::kMuted);
    ui.textTimeDue = &due;
    // The field for the background gets the label's own object, as there is no separate picture
    // behind the text. Hiding one hides the other.
    ui.textTimeDuebg = &due.gameObject();
    ui.buttonClose =
        &menu::button(dp, "Close", "CONTINUE", {554, 50}, {260, 60}, Style::Primary, nullptr, "icon/Forward");
    // The button is handed over with no listeners at all, not even the kit's click, and none is
    // added back in this function. The same goes for the prize's COLLECT button below.
    ui.buttonClose->onClick.removeAllListeners();
    // The corner X closes the window as its close control does (the window's own "hide the
    // canvas" button would leave the menu without its main panel).
    engine::Ref<DailyRewardsInterface> closeRef(&ui);
    menu::roundButton(dp, "CloseWindow", "icon/Close", {1094, 454}, 52, Style::Danger,
                      [closeRef] { closeRef->CloseBtn(); });
    // The prize pop-up and the doubled-prize message.
    GameObject& prize = menu::panel(window, "Prize", "PRIZE", kit::kCentre, {560, 340});
    ui.panelReward = &prize;
    ui.imageReward = &menu::picture(prize, "Picture", "icon/Coin", {284, 240}, {90, 90});
    ui.textReward = &menu::label(prize, "Text", "", {284, 160}, {500, 50}, 32, menu::kGold);
    ui.buttonCloseReward =
        &menu::button(prize, "Collect", "COLLECT", {160, 60}, {220, 64}, Style::Good, nullptr, "icon/Gift");
    ui.buttonCloseReward->onClick.removeAllListeners();
    engine::Ref<DailyRewardsInterface> uiRef(&ui);
    // Both prize buttons are reachable from the script, but in different forms: COLLECT as a
    // button, and this one as a plain object in TwoXbtn, which is enough to show or hide it. Its
    // press is bound here.
    engine::Button& twoX = menu::button(prize, "Double", "x2 VIDEO", {404, 60}, {220, 64}, Style::Primary,
                                        nullptr, "icon/Video");
    bare(twoX, [uiRef] { uiRef->DoubleRewardOpen(); });
    ui.TwoXbtn = &twoX.gameObject();
    prize.setActive(false);
    GameObject& twoXPanel = menu::panel(window, "Doubled", "DOUBLED!", kit::kCentre, {520, 260});
    menu::label(twoXPanel, "Message", "Your prize was paid twice.", {264, 160}, {460, 60}, 28);
    bare(menu::button(twoXPanel, "OK", "GREAT", {264, 60}, {200, 64}, Style::Good, nullptr, "icon/Done"),
         [uiRef] { uiRef->DoubleRewardClose(); });
    ui.TwoXPanel = &twoXPanel;
    twoXPanel.setActive(false);
    window.setActive(false);
    dailyPanel.setActive(false);

    // ---- showroom -----------------------------------------------------------------------------------
    GameObject& room = kit::widgetObject(canvas, "Showroom", kit::kCentre, {1280, 720});
    menuC.CarSelectionPanel = &room;
    engine::Ref<CarSelection> s(&showroom);
    // Does for the showroom what op does for the menu: it wraps a method without arguments as a
    // button callback.
    auto sop = [s](void (CarSelection::*fn)()) { return [s, fn] { ((*s).*fn)(); }; };
    menu::textBackdrop(room, "CarNameBack", {640, 660}, {520, 70});
    auto& name = menu::label(room, "CarName", "", {640, 660}, {700, 70}, 48, menu::kGold);
    showroom.CarName = &name;
    GameObject& stats = menu::panel(room, "Stats", "", {170, 420}, {300, 170});
    // Top speed in km/h, acceleration as the engine's power in horsepower, and the nitro as the
    // energy of a full bottle's boost (about a 100 hp shot for ten seconds: some 750 kJ).
    showroom.CarTopSpeed = &statLine(stats, "TopSpeed", "TOP SPEED", 140, "icon/TopSpeed", "km/h");
    showroom.CarAcceleration = &statLine(stats, "Acceleration", "POWER", 92, "icon/Acceleration", "hp");
    showroom.CarNitro = &statLine(stats, "Nitro", "NITRO", 44, "icon/Nitro", "kJ");
    engine::Button& left =
        menu::roundButton(room, "Previous", "icon/Left", {70, 250}, 84, Style::Secondary, nullptr);
    engine::Button& right =
        menu::roundButton(room, "Next", "icon/Right", {1210, 250}, 84, Style::Secondary, nullptr);
    // The showroom adds NextCar / PreviousCar itself when it starts; both click already.
    left.onClick.removeAllListeners();
    right.onClick.removeAllListeners();
    showroom.LeftBtn = &left;
    showroom.RightBtn = &right;

    engine::Button& buyCoins =
        menu::button(room, "BuyCoins", "", {420, 70}, {260, 80}, Style::Primary, nullptr, "icon/Coin", 32);
    bare(buyCoins, sop(&CarSelection::BuyWithCoins));
    // The button is made with an empty caption, yet its Text child is still there and becomes the
    // price. The result of the search is used unchecked, so this relies on the kit naming that
    // child Text.
    showroom.priceText = buyCoins.gameObject().find("Text")->getComponent<engine::Text>();
    // What the number is: the price in coins, as the advert button says what its count is.
    if (GameObject* price = buyCoins.gameObject().find("Text"))
        if (auto* rt = price->getComponent<engine::RectTransform>()) rt->anchoredPosition.y -= 12;
    menu::label(buyCoins.gameObject(), "Caption", "BUY FOR", {155, 60}, {190, 24}, 16, menu::kInk);
    showroom.buyWithCoinBtn = &buyCoins.gameObject();
    engine::Button& buyAds =
        menu::button(room, "BuyAds", "", {700, 70}, {260, 80}, Style::Good, nullptr, "icon/Video");
    buyAds.onClick.removeAllListeners();
    buyAds.onClick.addListener(sop(&CarSelection::buyWithAds));
    // The button's own caption is hidden because the two labels below take its place, one for the
    // adverts watched and one for those needed.
    buyAds.gameObject().find("Text")->setActive(false);
    // What the count is: the adverts watched toward the car, of those it takes.
    menu::label(buyAds.gameObject(), "Caption", "ADVERTS TO UNLOCK", {155, 60}, {190, 24}, 16, menu::kInk);
    // The count is split in two so that each half can be written alone. This half is aligned right
    // and ends at 185, the other is aligned left and starts at 180 with its slash, so they read as
    // one count, such as 2/5, however many digits either has.
    showroom.RewardSeenText = &menu::label(buyAds.gameObject(), "Seen", "0", {150, 28}, {70, 40}, 30,
                                           menu::kInk, engine::TextAlignment::Right);
    showroom.RewardRequiredText = &menu::label(buyAds.gameObject(), "Required", "/0", {215, 28}, {70, 40}, 30,
                                               menu::kInk, engine::TextAlignment::Left);
    showroom.buyWithRewardBtn = &buyAds.gameObject();
    engine::Button& test = menu::button(room, "TestDrive", "TEST DRIVE", {980, 70}, {260, 80},
                                        Style::Secondary, nullptr, "icon/Play");
    bare(test, sop(&CarSelection::TestDrive));
    showroom.testDriveBtn = &test.gameObject();
    // DRIVE covers 910 to 1210 and TEST DRIVE 850 to 1110, so the two overlap and are meant to
    // take turns. The showroom holds both objects to switch between them.
    engine::Button& drive =
        menu::button(room, "Drive", "DRIVE", {1060, 70}, {300, 90}, Style::Primary, nullptr, "icon/Play", 40);
    drive.onClick.removeAllListeners();
    drive.onClick.addListener(sop(&CarSelection::Drive));
    showroom.driveBtn = &drive.gameObject();
    // PAINT and PREVIEW pass their operations through the kit and so keep its click, while the
    // buttons set up with bare lose it. Moving a button from one way to the other changes whether
    // its press is heard once, twice or not at all.
    menu::button(room, "Paint", "PAINT", {1150, 420}, {200, 64}, Style::Secondary,
                 sop(&CarSelection::OpenColorPanel), "icon/Paint");
    menu::button(room, "Preview", "PREVIEW", {1150, 346}, {200, 64}, Style::Dark,
                 sop(&CarSelection::StartPreview), "icon/Play");
    bare(menu::button(room, "FreeCoins", "+100 COINS", {1140, 494}, {220, 64}, Style::Good, nullptr,
                      "icon/Video", 22),
         sop(&CarSelection::OpenAdpopup));
    bare(menu::roundButton(room, "Home", "icon/Back", {60, 660}, 64, Style::Primary, nullptr),
         sop(&CarSelection::Home));

    // The showroom's pop-ups over its dimming panel; nothing in the showroom closes them, so each
    // carries its own close button.
    GameObject& sAd = menu::backdrop(room, "AdPanel");
    showroom.AdPannel = &sAd;
    GameObject& sOffer = menu::panel(sAd, "Offer", "FREE COINS", kit::kCentre, {560, 320});
    showroom.AdPopup = &sOffer;
    menu::picture(sOffer, "Coin", "icon/Coin", {284, 220}, {80, 80});
    menu::label(sOffer, "Message", "Watch a short video for 100 coins", {284, 140}, {500, 50}, 26);
    engine::Ref<GameObject> sAdRef(&sAd);
    // The same order as in the menu's own offer: ask for the advert, then read the flag to learn
    // whether a request went out.
    bare(menu::button(sOffer, "Watch", "WATCH", {170, 60}, {220, 64}, Style::Good, nullptr, "icon/Video"),
         [s] {
             s->ShowAD();
             if (!s->onetimeRewardAd2) s->Failed();
         });
    menu::button(
        sOffer, "Close", "LATER", {400, 60}, {180, 64}, Style::Dark, [sAdRef] { refs::show(sAdRef, false); },
        "icon/Close");
    sOffer.setActive(false);
    showroom.AdNotready = &messagePopup(sAd, "NotReady", "SORRY", "No video is ready. Try again soon.", sAd);
    showroom.RewardGiven = &messagePopup(sAd, "RewardGiven", "THANKS", "100 coins are yours!", sAd);
    // This shares the dimming panel with the advert pop-ups, so whoever shows it has to switch on
    // that panel too, although no advert is involved.
    showroom.NotEnoughCoins = &messagePopup(sAd, "NotEnoughCoins", "NOT ENOUGH COINS",
                                            "Earn coins on the road or watch a video.", sAd);
    sAd.setActive(false);

    // The preview's own canvas: a skip button and the black screen.
    GameObject& previewCanvas = kit::canvas(e, "PreviewCanvas", 5);
    menu::button(previewCanvas, "Skip", "SKIP", {1150, 60}, {200, 64}, Style::Dark,
                 sop(&CarSelection::SkipPreview), "icon/Forward");
    GameObject& black = kit::widgetObject(previewCanvas, "BlackScreen", kit::kCentre, {1280, 720});
    black.addComponent<engine::Image>().color = Color::black();
    black.setActive(false);
    previewCanvas.setActive(false);
    showroom.SkipPreviewCanvas = &previewCanvas;
    showroom.PreviewBlackscreen = &black;
    showroom.PreviewCam = &previewCam;
    // The one field here that takes the Canvas component and not the object that carries it.
    showroom.UICanvas = canvas.getComponent<engine::Canvas>();
    showroom.Cam = &cam;
    showroom.CameraStartPos = &camStart;
    showroom.CameraTargetPos = &camTarget;
    showroom.moveSpeed = 1.2f;
    showroom.LightColorBody = hall.stageLight;
    room.setActive(false);

    // ---- paint --------------------------------------------------------------------------------------
    GameObject& paintPanel = kit::widgetObject(canvas, "Paint", {1000, 330}, {520, 600});
    paintPanel.addComponent<engine::Image>().sprite = "ui/Panel";
    menu::label(paintPanel, "Title", "PAINT", {260, 555}, {400, 60}, 40, menu::kGold);
    menu::label(paintPanel, "Hint", "Drag in the square and along the strip", {260, 512}, {480, 40}, 20,
                menu::kMuted);
    menu::button(paintPanel, "Done", "DONE", {260, 60}, {240, 64}, Style::Good,
                 sop(&CarSelection::CloseColorPanel), "icon/Done");
    menuC.ColorChangePanel = &paintPanel;
    paintPanel.setActive(false);

    // The cars of the showroom, all shown on the stage.
    const auto& offers = showroom::offers();
    // Made once before the loop and shared, so every car gets its colour picker from the same
    // template.
    const engine::TemplatePtr picker = showroom::colorPickerTemplate();
    for (std::size_t i = 0; i < offers.size(); ++i) {
        // The lists filled in this loop run side by side: entry i of each belongs to offer i,
        // which also stands on pedestal i in the hall. Adding or leaving out an entry in one list
        // alone would give the cars after it the wrong price or name.
        showroom.Cars.push_back(showroom::showroomCar(static_cast<int>(i), picker));
        // Every car gets the same spot, so the cars take turns on the one turntable, and more than
        // one shown at a time would stand inside each other.
        showroom.CarsPostions.push_back(hall.stageSpot);
        showroom.CarPrice.push_back(offers[i].price);
        showroom.NumberofAds.push_back(offers[i].adverts);
        showroom.CarNames.push_back(offers[i].displayName);
    }
    // These lists are only brought to the right length here, one entry for each car with zeros in
    // them, so that looking one up by car number stays within bounds before real values are
    // written.
    showroom.SpeedValues.assign(offers.size(), 0);
    showroom.AccelerationValues.assign(offers.size(), 0);
    showroom.NitroValues.assign(offers.size(), 0);
    showroom.CarSpecs.assign(offers.size(), {});

    // Switched off last, after all its buttons have been made and bound. It is the menu script
    // that holds it, in MainMenuPannel.
    mainPanel.setActive(false);

    // ---- the coin badge, always in view -------------------------------------------------------------
    GameObject& top = kit::canvas(e, "TopBar", 20);
    // The badge has its own canvas, so it stays when the main canvas or one of its panels is
    // hidden. The Coins script is put on the number's own text object.
    engine::Text& amount = menu::coinBadge(top, "Coins", {1150, 680});
    amount.gameObject().addComponent<Tessel::RacingGame::Coins>();

    // Escape and the pad's B close whatever stands open on top; with nothing open the menu's own
    // rule asks to quit. The privacy notice has no close: it waits for the player's answer.
    menu::backControls(
        e, {"Canvas/Settings/Panel/Close", "Canvas/Profile/Panel/Close", "Canvas/Store/Panel/Close",
            "Canvas/Exit/Panel/No", "Canvas/AdPanel/Offer/Close", "Canvas/AdPanel/NotReady/OK",
            "Canvas/AdPanel/RewardGiven/OK", "Canvas/DailyRewards/Window/Panel/CloseWindow",
            "Canvas/DailyRewards/Window/Prize/Collect", "Canvas/DailyRewards/Window/Doubled/OK",
            "Canvas/Showroom/Home", "Canvas/Showroom/AdPanel/Offer/Close",
            "Canvas/Showroom/AdPanel/NotReady/OK", "Canvas/Showroom/AdPanel/RewardGiven/OK",
            "Canvas/Showroom/AdPanel/NotEnoughCoins/OK", "Canvas/Paint/Done", "PreviewCanvas/Skip"});
}

// Builds the small daily-spin scene: a camera, one panel with the picture of the wheel and a
// message, and a Back button that loads the main menu directly. The button is also what Escape and
// the pad's B press, so it is the single way out by any control.
void buildDailySpin(engine::Engine& e) {
    menu::defineSprites();
    kit::camera(e, {0.16f, 0.08f, 0.22f, 1});
    GameObject& canvas = kit::canvas(e);
    GameObject& p = menu::panel(canvas, "Panel", "DAILY SPIN", kit::kCentre, {640, 420});
    GameObject& wheel = kit::widgetObject(p, "Wheel", {324, 240}, {200, 200});
    wheel.addComponent<engine::Image>().sprite = "ui/SpinWheel";
    menu::label(p, "Message", "The wheel is being polished. Come back soon!", {324, 110}, {560, 40}, 24,
                menu::kMuted);
    // Like the way in, the way back writes nothing and skips the loading scene.
    menu::button(
        canvas, "Back", "BACK", {640, 90}, {260, 70}, Style::Primary,
        [] { engine::SceneManager::loadScene("MainMenu"); }, "icon/Back");
    // The path is built from object names, so renaming the button or its canvas means changing
    // this string too; otherwise Escape and the pad's B no longer find the button.
    menu::backControls(e, {"Canvas/Back"});
}

}  // namespace scenes
