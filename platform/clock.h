// The device's local date and time, as the daily rewards read it.
//
// The clock starts at the real system clock, or at a time the runner sets (--clock, for runs that
// must be the same every time), and from then on advances with the engine's real time, so a
// headless run at a fixed frame time sees the same dates on every run. The script command
// `clock +HOURS` moves it by whole or fractional hours.
//
// Dates are stored in the round-trip form "2024-05-01T10:00:00.0000000+02:00" (ISO 8601 with
// seven decimals of seconds and the offset from UTC); DateTime writes exactly that and reads it
// back, as well as the shorter --clock form without decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace engine {

// A length of time in 100-nanosecond ticks (the resolution of the stored dates).
struct TimeSpan {
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    static constexpr std::int64_t kTicksPerHour = 3600 * kTicksPerSecond;

    std::int64_t ticks = 0;

    static TimeSpan fromSeconds(double s);
    static TimeSpan fromHours(double h);
    double totalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }
    double totalHours() const { return static_cast<double>(ticks) / kTicksPerHour; }

    TimeSpan operator+(TimeSpan o) const { return {ticks + o.ticks}; }
    TimeSpan operator-(TimeSpan o) const { return {ticks - o.ticks}; }
    TimeSpan operator-() const { return {-ticks}; }
    auto operator<=>(const TimeSpan&) const = default;
};

// A local date and time with its offset from UTC. Two values are the same instant when their
// UTC times agree; == compares the fields (and so the offset) as well.
struct DateTime {
    int year = 1;
    int month = 1;             // 1..12
    int day = 1;               // 1..31, within the month
    int hour = 0;              // 0..23
    int minute = 0;            // 0..59
    int second = 0;            // 0..59
    int fraction = 0;          // 100-ns ticks within the second, 0..9'999'999
    int utcOffsetMinutes = 0;  // local time minus UTC, -14:00..+14:00

    bool operator==(const DateTime&) const = default;

    // Ticks since 1970-01-01T00:00:00Z.
    std::int64_t utcTicks() const;
    static DateTime fromUtcTicks(std::int64_t ticks, int utcOffsetMinutes);

    // The same offset, moved by the span.
    DateTime operator+(TimeSpan span) const;
    // The same, held within the years the round-trip form writes and reads back (0001 to 9999): a
    // move past either end stops at its first or last instant, in this offset. No span overflows.
    DateTime plusWithinCalendar(TimeSpan span) const;
    DateTime operator-(TimeSpan span) const { return *this + -span; }
    // The time from `earlier` to this one.
    TimeSpan operator-(const DateTime& earlier) const;

    // "2024-05-01T10:00:00.0000000+02:00".
    std::string toRoundTrip() const;
    // Reads "yyyy-MM-ddTHH:mm:ss", optionally ".f" with 1 to 7 digits, then "Z" or "+hh:mm" /
    // "-hh:mm". Nothing else is accepted: no spaces, no missing fields, no out-of-range values
    // (the 30th of February, hour 24, an offset past 14:00). On failure `error` (when given) says
    // what is wrong with the text.
    static std::optional<DateTime> parse(std::string_view text, std::string* error = nullptr);

    // The machine's clock, with its current offset from UTC.
    static DateTime systemNow();
};

// Hours from `from` to `to` (negative when `to` is earlier).
inline double hoursBetween(const DateTime& from, const DateTime& to) { return (to - from).totalHours(); }

// The engine's local clock: one per engine, made on first use at the real system clock.
class DeviceClock : public Subsystem {
  public:
    explicit DeviceClock(Engine& engine);

    // The clock reads `start` now and advances from here; a shift made before is dropped.
    void set(const DateTime& start);
    // As above from text (the --clock form); an empty result means success, otherwise the
    // clock is unchanged and the result says what is wrong.
    std::string set(std::string_view text);
    void shift(double hours);
    // All the shifts made since the clock was last set.
    TimeSpan shifted() const { return {m_shiftTicks}; }
    DateTime now() const;

  private:
    Engine& m_engine;
    DateTime m_start;
    double m_anchorRealtime = 0;  // engine real time, seconds, when m_start was read
    std::int64_t m_shiftTicks = 0;
};

// Game-facing calls on the current engine's clock.
struct Clock {
    static DateTime now() { return Engine::current().service<DeviceClock>().now(); }
    static void shift(double hours) { Engine::current().service<DeviceClock>().shift(hours); }
    static TimeSpan shifted() { return Engine::current().service<DeviceClock>().shifted(); }
    static void set(const DateTime& start) { Engine::current().service<DeviceClock>().set(start); }
    static std::string set(std::string_view text) {
        return Engine::current().service<DeviceClock>().set(text);
    }
};

}  // namespace engine
