#pragma once
// The fourteen upgrade steps, each taking a book file from version N to N + 1.
#include "data/migration_changer.h"

namespace kestrava {

using MigrationStep = void (*)(SchemaChanger& changer, const SchemaSnapshot& target);

// The step that takes version `from` (1..14) to `from` + 1; nullptr for any other version.
MigrationStep migrationStepFrom(int from);

}  // namespace kestrava
