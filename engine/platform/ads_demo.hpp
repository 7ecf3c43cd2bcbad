#pragma once
// The scene "Ads Demo": a plain screen that opens with an interstitial and
// has buttons for showing either kind of advertisement again, to look at the
// advertising stand-in and its results.
namespace engine {

class World;

// Registers the scene (static registration alone may be dropped by the linker
// when nothing else uses this file).
void RegisterAdsDemo();
void BuildAdsDemo(World& world);

}  // namespace engine
