#pragma once
// The item screens (bag, upgrade, shop, free coins, rating) build their looks
// from the menu widgets every screen shares.
#include "game/ui/widgets.hpp"
