/*
 * Turns calendar dates with a UTC offset into 64-bit tick counts and back, prints and reads them
 * as text, and runs a clock on top. Arithmetic goes through UTC ticks: utcTicks flattens the
 * fields, fromUtcTicks rebuilds them, and sums and differences are integer work between the two.
 * parse walks the text once with Reader and checks the date and time ranges after the syntax has
 * passed. DeviceClock keeps a start date, the engine time at which it was set and a sum of shifts;
 * now() derives the date from these three on each call, so set renews them together.
 */
#include "platform/clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace engine {

namespace {

constexpr std::int64_t kTicksPerDay = 24 * TimeSpan::kTicksPerHour;
constexpr std::int64_t kTicksPerMinute = 60 * TimeSpan::kTicksPerSecond;
constexpr int kMaxOffsetMinutes = 14 * 60;

// C++ division cuts toward zero, so the quotient is lowered by one when the signs differ and a
// remainder is left. One tick before 1970 is -1: plain division puts it on day 0, this puts it on
// day -1, leaving a time of day of 23:59:59.9999999.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days from 1970-01-01, negative before it: 1970-01-02 gives 1. The date must exist; parse makes
// sure of that with validDate.
std::int64_t daysFromCivil(int y, int m, int d) {
    using namespace std::chrono;
    return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
        .time_since_epoch()
        .count();
}

bool validDate(int y, int m, int d) {
    using namespace std::chrono;
    return year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok();
}

// A strict left-to-right reader for the one date form we accept.
class Reader {
  public:
    explicit Reader(std::string_view s) : m_s(s) {}
    bool digits(int count, int& out) {
        if (m_pos + count > m_s.size()) return false;
        int v = 0;
        for (int i = 0; i < count; ++i) {
            char c = m_s[m_pos + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        m_pos += count;
        out = v;
        return true;
    }
    bool literal(char c) {
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool peekDigit() const { return m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9'; }
    bool done() const { return m_pos == m_s.size(); }

  private:
    std::string_view m_s;
    std::size_t m_pos = 0;
};

}  // namespace

TimeSpan TimeSpan::fromSeconds(double s) {
    return {static_cast<std::int64_t>(std::llround(s * kTicksPerSecond))};
}
TimeSpan TimeSpan::fromHours(double h) {
    return {static_cast<std::int64_t>(std::llround(h * kTicksPerHour))};
}

std::int64_t DateTime::utcTicks() const {
    // 3600LL widens the sum to 64 bits before it is scaled: a day is 864,000,000,000 ticks, far
    // past 32 bits.
    const std::int64_t local = daysFromCivil(year, month, day) * kTicksPerDay +
                               (hour * 3600LL + minute * 60LL + second) * TimeSpan::kTicksPerSecond +
                               fraction;
    // 10:00 at +02:00 is 08:00 UTC, so the offset is taken away here and added back in
    // fromUtcTicks.
    return local - utcOffsetMinutes * kTicksPerMinute;
}

DateTime DateTime::fromUtcTicks(std::int64_t ticks, int utcOffsetMinutes) {
    using namespace std::chrono;
    const std::int64_t local = ticks + utcOffsetMinutes * kTicksPerMinute;
    const std::int64_t days = floorDiv(local, kTicksPerDay);
    // With the floored day, the rest lies in 0..kTicksPerDay - 1 even before 1970, so no time
    // field below comes out negative.
    std::int64_t rest = local - days * kTicksPerDay;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    DateTime d;
    d.year = static_cast<int>(ymd.year());
    d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    d.hour = static_cast<int>(rest / TimeSpan::kTicksPerHour);
    rest %= TimeSpan::kTicksPerHour;
    d.minute = static_cast<int>(rest / kTicksPerMinute);
    rest %= kTicksPerMinute;
    d.second = static_cast<int>(rest / TimeSpan::kTicksPerSecond);
    d.fraction = static_cast<int>(rest % TimeSpan::kTicksPerSecond);
    d.utcOffsetMinutes = utcOffsetMinutes;
    return d;
}

DateTime DateTime::operator+(TimeSpan span) const {
    return fromUtcTicks(utcTicks() + span.ticks, utcOffsetMinutes);
}

DateTime DateTime::plusWithinCalendar(TimeSpan span) const {
    const std::int64_t first = DateTime{1, 1, 1, 0, 0, 0, 0, utcOffsetMinutes}.utcTicks();
    const std::int64_t last =
        DateTime{9999, 12, 31, 23, 59, 59, TimeSpan::kTicksPerSecond - 1, utcOffsetMinutes}.utcTicks();
    std::int64_t to = 0;
    // A sum can overflow only when both terms have the same sign, so the span's sign tells which
    // end was passed.
    if (__builtin_add_overflow(utcTicks(), span.ticks, &to)) to = span.ticks < 0 ? first : last;
    return fromUtcTicks(std::clamp(to, first, last), utcOffsetMinutes);
}

TimeSpan DateTime::operator-(const DateTime& earlier) const { return {utcTicks() - earlier.utcTicks()}; }

std::string DateTime::toRoundTrip() const {
    // The sign is printed apart from the digits: -30 minutes has 0 hours, and dividing it signed
    // would lose the minus. It comes out as -00:30.
    const int off = std::abs(utcOffsetMinutes);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", year, month, day, hour,
                       minute, second, fraction, utcOffsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
}

std::optional<DateTime> DateTime::parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string_view why) -> std::optional<DateTime> {
        if (error)
            *error = fmt::format("'{}' is not a date and time of the form 2026-12-23T09:00:00+01:00: {}",
                                 text, why);
        return std::nullopt;
    };
    Reader r(text);
    DateTime d;
    if (!r.digits(4, d.year) || !r.literal('-') || !r.digits(2, d.month) || !r.literal('-') ||
        !r.digits(2, d.day))
        return fail("the date must be yyyy-MM-dd");
    if (!r.literal('T')) return fail("a 'T' must separate the date from the time");
    if (!r.digits(2, d.hour) || !r.literal(':') || !r.digits(2, d.minute) || !r.literal(':') ||
        !r.digits(2, d.second))
        return fail("the time must be HH:mm:ss");
    if (r.literal('.')) {
        int n = 0;
        int v = 0;
        while (r.peekDigit()) {
            int digit = 0;
            r.digits(1, digit);
            if (++n > 7) return fail("at most 7 decimals of seconds");
            v = v * 10 + digit;
        }
        if (n == 0) return fail("a '.' must be followed by decimals of seconds");
        // A fraction of .5 leaves v = 5 and n = 1; six multiplications make it 5,000,000 ticks,
        // half a second.
        for (; n < 7; ++n) v *= 10;
        d.fraction = v;
    }
    if (r.literal('Z')) {
        d.utcOffsetMinutes = 0;
    } else {
        int sign = 0;
        if (r.literal('+'))
            sign = 1;
        else if (r.literal('-'))
            sign = -1;
        else
            return fail("the offset from UTC (+hh:mm, -hh:mm or Z) is missing");
        int oh = 0, om = 0;
        if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om))
            return fail("the offset must be +hh:mm or -hh:mm");
        // +14:00 is 840 minutes and passes; +14:01 is refused. The minutes need their own test,
        // since +01:75 would total only 135.
        if (om > 59 || oh * 60 + om > kMaxOffsetMinutes)
            return fail("the offset lies outside -14:00..+14:00");
        d.utcOffsetMinutes = sign * (oh * 60 + om);
    }
    if (!r.done()) return fail("unexpected characters after the offset");
    // Four digits allow 0000, and chrono counts year 0 as valid, so it needs a test of its own.
    if (d.year < 1) return fail("the year must be 0001 or later");
    if (d.month < 1 || d.month > 12) return fail("the month must be 01..12");
    if (!validDate(d.year, d.month, d.day)) return fail("that day does not exist in that month");
    if (d.hour > 23 || d.minute > 59 || d.second > 59)
        return fail("the time lies outside 00:00:00..23:59:59");
    return d;
}

DateTime DateTime::systemNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::int64_t ticks =
        duration_cast<duration<std::int64_t, std::ratio<1, TimeSpan::kTicksPerSecond>>>(
            now.time_since_epoch())
            .count();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    int offset = 0;
    // tm_gmtoff is in seconds east of UTC with daylight saving included. If localtime_r fails, the
    // offset stays 0 and the date reads as UTC.
    if (localtime_r(&t, &local)) offset = static_cast<int>(local.tm_gmtoff / 60);
    return fromUtcTicks(ticks, offset);
}

DeviceClock::DeviceClock(Engine& engine) : m_engine(engine) { set(DateTime::systemNow()); }

void DeviceClock::set(const DateTime& start) {
    m_start = start;
    m_anchorRealtime = m_engine.time().realtime;
    m_shiftTicks = 0;
}

std::string DeviceClock::set(std::string_view text) {
    std::string error;
    auto parsed = DateTime::parse(text, &error);
    if (!parsed) return error;
    set(*parsed);
    return {};
}

void DeviceClock::shift(double hours) { m_shiftTicks += TimeSpan::fromHours(hours).ticks; }

// Computed afresh from the anchor, so rounding to ticks does not build up from call to call. The
// offset is the start's and does not change while the clock runs, even across a daylight saving
// change.
DateTime DeviceClock::now() const {
    const TimeSpan elapsed = TimeSpan::fromSeconds(m_engine.time().realtime - m_anchorRealtime);
    return DateTime::fromUtcTicks(m_start.utcTicks() + elapsed.ticks + m_shiftTicks,
                                  m_start.utcOffsetMinutes);
}

}  // namespace engine
