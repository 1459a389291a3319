#pragma once
// How many AppDatabase objects exist in the process now.

namespace kestrava {

int liveAppDatabases();

}  // namespace kestrava
