#pragma once

// The options dialog is built on the page control and tree connector of the
// application library, so its class lives there.
#include "app/options/TOptionsForm.h"
