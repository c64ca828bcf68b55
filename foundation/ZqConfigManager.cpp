#include "foundation/ZqConfigManager.h"

// Compiles the whole lister once, so its faults show here and not in a user.
template class ZqConfigManager<ConfigEntry>;
