// The check that the gameplay scene's builder left no reference of GameManager unset.
#pragma once

class GameManager;

namespace scenes::gameplay {

// Every scene reference GameManager's operations rely on is set, and the per-car arrays match:
// otherwise an error naming GameManager's object and the field, at scene build.
void checkGameManager(const GameManager& gm);

}  // namespace scenes::gameplay
