// The gap in pixels between the controls of a page and to its top and left
// edges.
#pragma once

inline constexpr int kLayoutGap = 8;
