// Every key the game keeps in the preference store, declared once with its type, the default its
// readers assume and what it means. Game code reads and writes the store through these entries,
// never through a key typed by hand, so a misspelt key cannot happen and this file is the whole
// of what the game remembers between runs:
//
//   prefkeys::Bucks.get()               // int, 0 on a fresh installation
//   prefkeys::SavedColor.set(3, "FF0000FF")
//   if (!prefkeys::BGM.exists()) prefkeys::BGM.set(1.f);
//
// The game writes a value the moment it changes and never deletes a key. A composite key is a
// fixed prefix followed directly by the car index in decimal ("Car" and 3 make Car3).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/prefs.h"

namespace prefkeys {

enum class PrefType { Int, Float, String };

// What a key holds: int, float, or text (a string_view in the table, a std::string when read).
template <class T>
struct PrefValue {
    using Stored = T;
    using Written = T;
    static constexpr PrefType type = std::is_same_v<T, int> ? PrefType::Int : PrefType::Float;
};
template <>
struct PrefValue<std::string_view> {
    using Stored = std::string;
    using Written = std::string_view;
    static constexpr PrefType type = PrefType::String;
};

namespace detail {
int readInt(const std::string& key, int def);
float readFloat(const std::string& key, float def);
std::string readString(const std::string& key, std::string_view def);
void write(const std::string& key, int value);
void write(const std::string& key, float value);
void write(const std::string& key, std::string_view value);
bool exists(const std::string& key);

template <class T>
typename PrefValue<T>::Stored read(const std::string& key, T def) {
    if constexpr (std::is_same_v<T, int>)
        return readInt(key, def);
    else if constexpr (std::is_same_v<T, float>)
        return readFloat(key, def);
    else
        return readString(key, def);
}
}  // namespace detail

// One key. `def` is what a reader gets while the key is missing.
template <class T>
struct Pref {
    using Value = typename PrefValue<T>::Stored;
    std::string_view name;
    T def;
    std::string_view meaning;

    std::string key() const { return std::string(name); }
    Value get() const { return detail::read(key(), def); }
    void set(const Value& v) const { detail::write(key(), static_cast<typename PrefValue<T>::Written>(v)); }
    bool exists() const { return detail::exists(key()); }
};

// A family of keys: the prefix followed by a car index.
template <class T>
struct IndexedPref {
    using Value = typename PrefValue<T>::Stored;
    std::string_view prefix;
    T def;
    std::string_view meaning;

    std::string key(int index) const { return std::string(prefix) + std::to_string(index); }
    Value get(int index) const { return detail::read(key(index), def); }
    void set(int index, const Value& v) const {
        detail::write(key(index), static_cast<typename PrefValue<T>::Written>(v));
    }
    bool exists(int index) const { return detail::exists(key(index)); }
};

// ---- the keys --------------------------------------------------------------------------------------
// "Default" below is what readers assume; keys that readers test for existence, or that nothing
// reads, carry the store's own default.

// Main flow.
inline constexpr Pref<int> Bucks{"Bucks", 0, "Coin balance; the wallet's key (GameData::economy)."};
inline constexpr Pref<int> ControlSetting{"ControlSetting", 0,
                                          "Driving controls: 0 touch buttons, 1 tilt, 2 steering wheel."};
inline constexpr Pref<int> Privacy{"Privacy", 0, "1 once the player has accepted the privacy notice."};
inline constexpr Pref<float> BGM{
    "BGM", 0.f, "Volume of every sound, 0..1; the sound manager writes 1.0 when it is missing."};
inline constexpr Pref<int> ProfileClose{"ProfileClose", 0, "1 once the profile panel has been closed."};
inline constexpr Pref<std::string_view> PlayerName{"PlayerName", "",
                                                   "Player's name as typed; tested for existence."};
inline constexpr Pref<std::string_view> PlayerAge{"PlayerAge", "",
                                                  "Player's age as typed; tested for existence."};
inline constexpr Pref<int> CurrentActive{"CurrentActive", 0, "Car last shown in the showroom."};
inline constexpr IndexedPref<int> Car{"Car", 0,
                                      "1: the car is unlocked. Car 0 is always unlocked and has no key."};
inline constexpr IndexedPref<int> RewardScene{"RewardScene", 0,
                                              "Rewarded adverts watched toward unlocking the car."};
inline constexpr IndexedPref<std::string_view> SavedColor{
    "SavedColor", "", "The car's paint: 8 uppercase hex digits RRGGBBAA, no '#'; tested for existence."};
inline constexpr IndexedPref<float> CarFuel{
    "CarFuel", 1.f, "Fuel left in the car's tank, 0..1; written when the car is parked or gameplay is left."};
inline constexpr IndexedPref<float> CarCondition{
    "CarCondition", 1.f, "The car's condition, 1 intact .. 0 wrecked; written with CarFuel."};
inline constexpr Pref<int> TempCarNum{"TempCarNum", 0,
                                      "Parked car whose trigger the player entered last; never read."};
inline constexpr Pref<int> loadInterstitialAD{"loadInterstitialAD", 0,
                                              "Set to 5 at every creation of GameData; never read."};

// Garage flow (its own cash and settings, apart from the main flow's).
inline constexpr Pref<std::string_view> SceneName{
    "SceneName", "",
    "Scene the garage flow's \"Loading\" scene loads next: MainMenu, ModeSelection, Garage, Gameplay."};
inline constexpr IndexedPref<int> myCar{"myCar", 0,
                                        "5: the garage car is owned; any other value: not owned."};
inline constexpr Pref<int> OwnCash{"OwnCash", 100, "Cash of the garage flow."};
inline constexpr Pref<int> Graphics{"Graphics", 1, "Garage graphics level: 0 low, 1 medium, 2 high."};
inline constexpr Pref<int> PlayerNo{"PlayerNo", 0, "Player figure the garage flow shows; never written."};
inline constexpr Pref<float> Volume{"Volume", 0.3f, "The garage flow's volume slider."};
inline constexpr Pref<int> CarIndex{
    "CarIndex", 0,
    "Garage car chosen when leaving for mode selection: the car its mode selection and gameplay show."};

// Daily rewards.
inline constexpr Pref<int> LastReward{"LastReward", 0, "Day (1-based) of the last claimed daily prize."};
inline constexpr Pref<std::string_view> LastRewardTime{
    "LastRewardTime", "", "Time of the last daily claim, date format \"O\"; empty: none."};
inline constexpr Pref<int> DebugTime{"DebugTime", 0, "Test offset of the daily rewards, whole hours."};
inline constexpr Pref<int> FirstTimeGameOn{"FirstTimeGameOn", 0,
                                           "1 once the daily-rewards window has been closed."};
inline constexpr Pref<int> MY_REWARD_KEY{"MY_REWARD_KEY", 0,
                                         "Total of claimed daily prizes (sample listener only)."};

// First-visit hints: each is 1 once its step is done, and the hint never shows again.
inline constexpr Pref<int> HintWalk{"HintWalk", 0, "1 once the player has walked: the walking hint is done."};
inline constexpr Pref<int> HintGetIn{"HintGetIn", 0, "1 once the player has got into a car."};
inline constexpr Pref<int> HintDrive{"HintDrive", 0, "1 once the player has driven a little way."};
inline constexpr Pref<int> HintControls{
    "HintControls", 0, "1 once the hint that F1 lists every control has been shown long enough."};
inline constexpr Pref<int> HintPhone{"HintPhone", 0, "1 once the player has opened the phone."};
inline constexpr Pref<int> HintMission{
    "HintMission", 0, "1 once the first mission has been offered: the hint saying when it comes is done."};

// The desktop window (read when it opens; the garage's "Graphics" above is its graphics level,
// read every frame).
inline constexpr Pref<int> WindowFullscreen{"WindowFullscreen", 0, "1: the window covers the screen."};
inline constexpr Pref<int> WindowWidth{"WindowWidth", 1280, "Window width in pixels when not full screen."};
inline constexpr Pref<int> WindowHeight{"WindowHeight", 720, "Window height in pixels when not full screen."};
inline constexpr Pref<int> VerticalSync{"VerticalSync", 1, "1: frames wait for the screen's refresh."};
inline constexpr Pref<int> FrameRateCap{"FrameRateCap", 0, "Most frames a second; 0: no cap."};
inline constexpr Pref<int> ShowFrameTime{"ShowFrameTime", 0, "1: the frame-time counter is drawn."};
inline constexpr Pref<int> OnScreenControls{
    "OnScreenControls", 0,
    "The touch controls: 0 auto (hidden once a key or the pad drives or walks, back on a touch or a click), "
    "1 always, 2 never."};
inline constexpr Pref<int> Rumble{"Rumble", 1, "1: a game controller rumbles on crashes and hard landings."};
inline constexpr Pref<std::string_view> KeyBindings{
    "KeyBindings", "",
    "Keyboard keys of the game's actions, \"GetInOut=E;Pause=Escape;...\" by the engine's key names; "
    "missing entries: defaults."};
inline constexpr Pref<std::string_view> PadBindings{
    "PadBindings", "",
    "Pad buttons of the game's actions, \"GetInOut=PadY;Brake=PadLT;...\" by the engine's key names; "
    "missing entries: defaults."};

// ---- the table ---------------------------------------------------------------------------------

struct PrefKeyInfo {
    std::string_view name;  // the whole key, or the prefix of an indexed family
    PrefType type;
    bool indexed;
    std::string_view meaning;
};

template <class T>
constexpr PrefKeyInfo describe(const Pref<T>& p) {
    return {p.name, PrefValue<T>::type, false, p.meaning};
}
template <class T>
constexpr PrefKeyInfo describe(const IndexedPref<T>& p) {
    return {p.prefix, PrefValue<T>::type, true, p.meaning};
}

// Every key the game has; the store holds no others.
inline constexpr std::array kAllKeys{
    describe(Bucks),
    describe(ControlSetting),
    describe(Privacy),
    describe(BGM),
    describe(ProfileClose),
    describe(PlayerName),
    describe(PlayerAge),
    describe(CurrentActive),
    describe(Car),
    describe(RewardScene),
    describe(SavedColor),
    describe(CarFuel),
    describe(CarCondition),
    describe(TempCarNum),
    describe(loadInterstitialAD),
    describe(SceneName),
    describe(myCar),
    describe(OwnCash),
    describe(Graphics),
    describe(PlayerNo),
    describe(Volume),
    describe(CarIndex),
    describe(LastReward),
    describe(LastRewardTime),
    describe(DebugTime),
    describe(FirstTimeGameOn),
    describe(MY_REWARD_KEY),
    describe(HintWalk),
    describe(HintGetIn),
    describe(HintControls),
    describe(HintPhone),
    describe(HintMission),  // the first mission call's hint
    describe(HintDrive),
    describe(WindowFullscreen),
    describe(WindowWidth),
    describe(WindowHeight),
    describe(VerticalSync),
    describe(FrameRateCap),
    describe(ShowFrameTime),
    describe(OnScreenControls),
    describe(Rumble),
    describe(KeyBindings),
    describe(PadBindings),
};

// The entry a stored key belongs to ("Car12" belongs to Car); nullptr for a key the game never
// writes.
const PrefKeyInfo* findKey(std::string_view storedKey);

}  // namespace prefkeys
