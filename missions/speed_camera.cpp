#include "missions/speed_camera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gameplay/game_manager.h"
#include "platform/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"
#include "state/game_data.h"
#include "state/game_play_sound_manager.h"
#include "state/scene_refs.h"
#include "state/tags_and_layers.h"

using refs::show;

namespace Tessel::RacingGame {

namespace {

// Colliders of one car share its rigidbody, so they share one key; a collider without a body is
// keyed by its own object. The pointer is only compared, never dereferenced.
const void* carKey(engine::Collider& c) {
    if (engine::Rigidbody* body = c.attachedRigidbody()) return body;
    return &c.gameObject();
}

}  // namespace

std::vector<std::pair<const void*, int>>::iterator SpeedCamera::inside(const void* car) {
    return std::find_if(m_inside.begin(), m_inside.end(), [car](const auto& e) { return e.first == car; });
}

void SpeedCamera::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().layer() != layers::kDrivenCar) return;
    const void* key = carKey(other);
    if (auto it = inside(key); it != m_inside.end()) {
        ++it->second;
        return;
    }
    m_inside.emplace_back(key, 1);
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    float kmh = 0;
    if (engine::Ref<engine::CarController> car = engine::Vehicles::playerVehicle()) kmh = car->speed;
    const int v = std::abs(static_cast<int>(kmh));
    const char* prefix;
    if (v < speed) {
        gm->CorrectSpeed = false;
        prefix = "Too Low Speed Captured ";
    } else {
        gm->CorrectSpeed = true;
        if (gm->CurrentSpeed) gm->CurrentSpeed->text = std::to_string(speed);
        prefix = "Speed Captured ";
    }
    // The text first: a pop-up shown now reads the capture it shows. Written into the text's own
    // string, which keeps its room from one capture to the next.
    if (gm->speedCheckText) {
        std::string& text = gm->speedCheckText->text;
        text.assign(prefix);
        text += std::to_string(v);
        text += "km/h";
    }
    show(gm->speedCheckObject, true);
    static const std::string kChecked = "vmtq_speedcamera_checked";
    if (GameData::Instance) GameData::LogEvent(kChecked);
}

void SpeedCamera::OnTriggerExit(engine::Collider& other) {
    auto it = inside(carKey(other));
    if (it == m_inside.end()) return;
    if (--it->second <= 0) m_inside.erase(it);
}

// Counts left from before a disable would block the first capture after it.
void SpeedCamera::OnDisable() { m_inside.clear(); }

// ---- the capture pop-up --------------------------------------------------------------------------

void EffectFadout::OnEnable() {
    GameManager* gm = GameManager::instance.get();
    // Copied because a later camera pass can overwrite the shared flag while this sequence runs.
    m_correct = gm && gm->CorrectSpeed;
    m_slowed = false;
    m_finished = false;
    if (engine::Image* img = objectTMP.get()) {
        engine::Color c = img->color;
        c.a = 1;
        engine::tween::color(*img, c, 0.01f);
    }
    startCoroutine(enumerator());
}

engine::Routine EffectFadout::enumerator() {
    co_await engine::wait::seconds(0.01f);
    if (engine::Image* img = objectTMP.get()) {
        engine::Color c = img->color;
        c.a = 0;
        engine::tween::color(*img, c, kFadeSeconds);
    }
    co_await engine::wait::seconds(kFadeSeconds);
    GameManager* gm = GameManager::instance.get();
    if (!gm) co_return;
    const bool free = !gm->MissionRunning && !gm->MissionPopupActive;
    // The slow motion and the panel it leads to are the driver's: a player who got out meanwhile
    // sees the capture and is paid for it, at normal speed.
    if (m_correct && free && gm->CarScript) {
        gm->PopupOn = true;
        engine::Time::setTimeScale(kSlowMotion);
        m_slowed = true;
    }
    if (GamePlaySoundManager* s = GamePlaySoundManager::instance.get())
        if (engine::AudioSource* jingle = s->MissionSuccess.get()) jingle->play();
    if (m_correct) {
        show(gm->MoneyAnim, true);
        show(gm->MoneyParticle, true);
    }
    co_await engine::wait::realtime(kShowRealSeconds);
    gm = GameManager::instance.get();
    if (!gm) co_return;
    if (gm->speedCheckText) gm->speedCheckText->text = "";
    gm->CorrectSpeed = false;
    m_finished = true;
    if (m_correct && m_slowed) gm->SpeedCameraUI();
    gameObject().setActive(false);
}

void EffectFadout::Update() {
    // Out of the car during the slow motion: it ends at once, and so does the way to the panel.
    if (!m_slowed) return;
    GameManager* gm = GameManager::instance.get();
    if (!gm || gm->CarScript) return;
    gm->PopupOn = false;
    engine::Time::setTimeScale(1);
    m_slowed = false;
}

void EffectFadout::OnDisable() {
    // Hidden before the capture ran out (the player got out, the scene changed hands): the slow
    // motion and the blocking flag this capture set go with it, and its decision is spent.
    if (m_finished) return;
    if (GameManager* gm = GameManager::instance.get()) {
        gm->CorrectSpeed = false;
        if (gm->speedCheckText) gm->speedCheckText->text = "";
        if (m_slowed) {
            gm->PopupOn = false;
            engine::Time::setTimeScale(1);
        }
    }
    m_slowed = false;
}

}  // namespace Tessel::RacingGame
