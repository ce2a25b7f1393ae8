#include "physics/box_step.h"

void boxes_step() {}
