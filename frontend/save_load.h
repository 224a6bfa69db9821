// Kept with its scene objects; it has no behaviour.
#pragma once

#include "platform/core/object.h"

class SaveLoad : public engine::Component {};
