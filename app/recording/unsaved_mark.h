#pragma once

// A recording cut off by a crash must still be offered at the next start, so
// the movie is marked as not saved (and the mark stored) as soon as its first
// frame has been appended, not only when the saving step begins.

// The start of a recording arms the mark for its first frame. Main thread.
void armUnsavedMark();

// Called by the frame writing after each frame the writer accepted; the first
// one after armUnsavedMark sets notSaved and stores the settings. Any thread.
void noteFrameAppended();
