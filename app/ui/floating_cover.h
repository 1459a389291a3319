#pragma once
// How far up from its bottom edge the home shell's floating buttons reach over its content (with a
// gap above them), kept by the shell as a property of the content widget; 0 while none shows.
// A list scrolling under them reads it to leave that much room past its last row.
namespace kestrava {

inline constexpr char kFloatingCoverProperty[] = "floatingCover";

}  // namespace kestrava
