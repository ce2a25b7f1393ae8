/*
 * Defines the global pause flag, initially false and separate from World's paused member.
 */
#include "play/pause.h"

bool paused = false;
