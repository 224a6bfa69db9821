/*
 * Keeps a file-local request tally that reading never resets.
 */
#include "state/remap_request.h"

namespace remaprequest {

namespace {
// Unsigned, so overflow wraps to 0.
unsigned g_count = 0;
}

void ask() { ++g_count; }
unsigned count() { return g_count; }

}  // namespace remaprequest
