// Errors of misuse inside the engine and the game: going through an empty reference, indexing past
// an array's end, a missing object on a path. They are thrown as EngineError and caught at the
// boundary of every component call, where the runtime logs them with the object, the component and
// the call, and goes on with the frame.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class EngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void raise(std::string_view message);

// Checked element access for the designers' arrays: a bad index raises a clear error instead of
// reading past the end.
template <class Container>
auto& at(Container& c, std::ptrdiff_t index, std::string_view what = "array") {
    if (index < 0 || static_cast<std::size_t>(index) >= c.size()) {
        raise(std::string("index ") + std::to_string(index) + " is outside " + std::string(what) +
              " of size " + std::to_string(c.size()) + ": check the value set on the scene object");
    }
    return c[static_cast<std::size_t>(index)];
}

}  // namespace engine

// Misuse checks: the message says how to fix it.
#define ENGINE_CHECK(cond, msg)            \
    do {                                   \
        if (!(cond)) ::engine::raise(msg); \
    } while (0)
