#include "volumes/a3kfsfunctions.h"

// The mount and the listings come with the volume views.
void MountAllPartitions() {}
