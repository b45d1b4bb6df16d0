// Moves a whole data set between two streams with one buffer, one read and
// one write.
#pragma once

#include "platform/com/stream.h"

// Copies byteCount bytes from the source's position to the target's and
// returns the number written. Anything less than the whole count, in
// either direction, fails with 522: a copy is complete or it is an error.
DWORD CopyStream(IStream* source, IStream* target, DWORD byteCount);
