/*
 * Copies the message into a std::string so the exception owns its text.
 */
#include "platform/core/error.h"

namespace engine {

void raise(std::string_view message) { throw EngineError(std::string(message)); }

}  // namespace engine
