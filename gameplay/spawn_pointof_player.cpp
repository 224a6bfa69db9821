/*
 * Defines the shared instance reference, which starts out empty.
 */
#include "gameplay/spawn_pointof_player.h"

engine::Ref<SpawnPointofPlayer> SpawnPointofPlayer::instance;
