#pragma once
// A headless match against the bot for the benchmarks: a fresh world on its own
// data folder, the game's per-run statics reset first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"

namespace duel::bench {

// `setUp` runs after the reset and before the world is made (the player's
// character and level, say).
inline std::unique_ptr<engine::World> StartBotMatch(uint64_t seed,
                                                    const std::filesystem::path& data,
                                                    bool autoplay,
                                                    const std::function<void()>& setUp = {}) {
    game::Library::Reset();
    game::DevLaunch::Current() = {};
    game::DevLaunch::Current().autoplay = autoplay;
    if (setUp) setUp();
    engine::WorldOptions options;
    options.seed = seed;
    options.dataDir = data.string();
    auto world = std::make_unique<engine::World>(options);
    world->Get<engine::Input>();
    world->LoadScene("Bot");
    world->FlushSceneLoads();
    return world;
}

// The match is decided and its result shows.
inline bool BotMatchOver() {
    return game::NetworkGP::instance && game::NetworkGP::instance->teamWin != game::Teams::None &&
           game::EndMatch::instance && game::EndMatch::instance->Shown();
}

}  // namespace duel::bench
