// Balance measured by scripted players: seeded headless bot matches in which a
// player profile presses the keys (as a keyboard does, before the frame) against
// the bot at a chosen level, for both characters. Prints win rates, round
// lengths, the share of each attack in the damage dealt and the time the player
// spends in hit-stun, and exposes the headline figures as counters.
//
// Profiles: passive (never presses), novice (a seeded choice every 300 ms: walk
// in, J when close, sometimes guard, jump or back off), focused (walk in, J every
// 300 ms when close) and autoplay (the bot's own brain pressing the player's keys).
//
//   bench_balance [--matches=N] [--profiles=novice,focused] [--levels=1,5,10]
//                 [--characters=SwordMaster,Shadow] [--threads=N] [--seed=S]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bot_match.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"

namespace {

using engine::InputSource;
using engine::KeyCode;
using game::Characters;
using game::Controller;

constexpr float kFrame = 1.f / 60.f;
constexpr int kFramesPerSecond = 60;
// 60 * 60 * 10 = 36000 frames, ten minutes of game time, after which a match is abandoned as
// unfinished.
constexpr int kMatchFrameLimit = kFramesPerSecond * 60 * 10;
// A scripted player decides every 300 ms.
constexpr int kDecisionFrames = 18;
// Closer than this (centre to centre) a scripted player strikes instead of walking.
constexpr float kStrikeGap = 1.3f;
// Sizes the per-attack damage arrays, so valid indices run from 0 to 14; CountDamage clamps ids
// into that range.
constexpr int kAttackIds = 15;

enum class Profile { Passive, Novice, Focused, Autoplay };

// These names serve both the printed table and the --profiles option, so changing one changes the
// accepted command line too.
const char* ProfileName(Profile p) {
    switch (p) {
        case Profile::Passive:
            return "passive";
        case Profile::Novice:
            return "novice";
        case Profile::Focused:
            return "focused";
        case Profile::Autoplay:
            return "autoplay";
    }
    return "?";
}

// The defaults make 4 profiles * 3 levels * 2 characters = 24 cells, and 20 matches in each make
// 480 matches.
struct Options {
    int matches = 20;
    int threads = 3;
    uint64_t seed = 1;
    std::vector<Profile> profiles{Profile::Passive, Profile::Novice, Profile::Focused,
                                  Profile::Autoplay};
    std::vector<int> levels{1, 5, 10};
    std::vector<Characters> characters{Characters::SwordMaster, Characters::Shadow};
};

// The benchmark function receives only its State, so the options reach it through this one static
// object. main fills it before the benchmarks run.
Options& Parsed() {
    static Options options;
    return options;
}

// --- one match

struct MatchResult {
    // Both flags stay false for a match that hits the frame limit, so such a match adds to the
    // matches played but not to the wins.
    bool playerWon = false;
    bool finished = false;
    Characters bot = Characters::SwordMaster;
    std::vector<double> roundSeconds;
    // Each array is indexed by attack id and named after the fighter that dealt the damage, not
    // the one that took it.
    std::array<double, kAttackIds> botDamage{}, playerDamage{};
    double playerStunSeconds = 0;
    double fightSeconds = 0;
};

// Keys pressed between frames, as the window's key events are.
class Keys {
public:
    explicit Keys(engine::World& world) : input_(engine::Input::Of(world)), world_(world) {}
    void Hold(KeyCode key, bool held) { input_.SetKey(InputSource::Keyboard, key, held); }
    // Down now, up after `frames` frames.
    void Press(KeyCode key, int frames = 1) {
        Hold(key, true);
        // The release is stored as an absolute frame number. A one-frame press made at frame 180
        // is due at 181, so the key is down for frame 180 alone.
        releases_.push_back({key, world_.FrameCount() + frames});
    }
    void ReleaseDue() {
        int64_t now = world_.FrameCount();
        // The predicate does two jobs in one pass: it lets go of each key that is due and has its
        // entry removed. Entries with a later frame stay in the list.
        std::erase_if(releases_, [&](const Release& r) {
            if (r.frame > now) return false;
            Hold(r.key, false);
            return true;
        });
    }
    void ReleaseWalk() {
        Hold(KeyCode::A, false);
        Hold(KeyCode::D, false);
    }
    // Negative is A and anything else is D. The opposite key goes up first, so a change of
    // direction never leaves both held. No release is scheduled, so the walk lasts until a later
    // call ends it.
    void Walk(float direction) {
        Hold(direction < 0 ? KeyCode::D : KeyCode::A, false);
        Hold(direction < 0 ? KeyCode::A : KeyCode::D, true);
    }

private:
    struct Release {
        KeyCode key;
        int64_t frame;
    };
    // Both references point into the world of the current match, so no method here may be called
    // once that world is destroyed.
    engine::Input& input_;
    engine::World& world_;
    std::vector<Release> releases_;
};

class ScriptedPlayer {
public:
    // The generator's seed is derived from the match seed (1 gives 7936), so repeating a match
    // seed repeats the novice's rolls.
    ScriptedPlayer(Profile profile, engine::World& world, uint64_t seed)
        : profile_(profile), keys_(world), random_(seed * 7919 + 17) {}

    void BeforeFrame(engine::World& world, Controller& me, Controller& bot) {
        // This has to come before the early returns: releases fall due on frames between
        // decisions, and a key pressed for one frame would otherwise stay down until the next
        // decision.
        keys_.ReleaseDue();
        // Neither profile presses keys from here. For Autoplay, PlayMatch passes a flag to
        // StartBotMatch instead.
        if (profile_ == Profile::Passive || profile_ == Profile::Autoplay) return;
        // Decisions fall on world frames 0, 18, 36 and so on, which is 0.3 s apart at 60 frames a
        // second. Walk keys set by one decision stay held through the frames between.
        if (world.FrameCount() % kDecisionFrames != 0) return;
        float gap = bot.transform().Position().x - me.transform().Position().x;
        // Positive means the bot stands at the larger x and D leads to it. A gap of exactly 0
        // yields -1, but it also counts as close, so the focused player strikes rather than walks.
        float towards = gap > 0 ? 1.f : -1.f;
        bool close = std::abs(gap) <= kStrikeGap;
        if (profile_ == Profile::Focused)
            Focused(close, towards);
        else
            Novice(close, towards);
    }

private:
    void Focused(bool close, float towards) {
        if (close) {
            keys_.ReleaseWalk();
            // J is down for one frame and up again well before the next decision 18 frames later,
            // so each strike is a new key press rather than a held key.
            keys_.Press(KeyCode::J);
        } else {
            keys_.Walk(towards);
        }
    }

    // Mostly walks in and strikes; now and then guards, jumps or backs off.
    void Novice(bool close, float towards) {
        // The roll is uniform over 0 to 99: 0-9 presses W, 10-19 Space, 20-29 backs off, and the
        // remaining 70% strikes or walks in depending on distance.
        int roll = std::uniform_int_distribution<int>(0, 99)(random_);
        // Walk keys from the previous decision have no scheduled release, so they are lifted here
        // before the new choice; otherwise a guard, jump or strike would be made while still
        // walking.
        keys_.ReleaseWalk();
        if (roll < 10) {
            // Held for 36 frames, or 0.6 s, so W spans the next decision as well. ReleaseWalk
            // lifts only A and D and leaves it down.
            keys_.Press(KeyCode::W, kDecisionFrames * 2);
        } else if (roll < 20) {
            keys_.Press(KeyCode::Space);
        } else if (roll < 30) {
            keys_.Walk(-towards);
        } else if (close) {
            keys_.Press(KeyCode::J);
        } else {
            keys_.Walk(towards);
        }
    }

    Profile profile_;
    Keys keys_;
    std::mt19937_64 random_;
};

bool MatchOver() {
    return duel::bench::BotMatchOver();
}

struct Fighters {
    Controller* me = nullptr;
    Controller* bot = nullptr;
};

// Either pointer stays null while its fighter does not exist yet, so callers must check both.
Fighters FindFighters(engine::World& world) {
    Fighters f;
    for (Controller* c : world.FindObjectsOfType<Controller>())
        (c->IsMine() ? f.me : f.bot) = c;
    return f;
}

// Damage taken since the last frame goes to the attack the other fighter last started.
void CountDamage(Controller& victim, int& seen, const Controller& attacker,
                 std::array<double, kAttackIds>& byAttack) {
    // The victim keeps a running total, and `seen` holds its value at the previous call: a total
    // going from 40 to 55 books 15. Should the total fall, `seen` follows it and nothing is
    // booked.
    int taken = victim.TotalTakeDamage - seen;
    seen = victim.TotalTakeDamage;
    if (taken <= 0) return;
    // Ids outside the array fold onto its ends, so -1 is booked under 0 and 20 under 14.
    int id = std::clamp(attacker.DefCurrentAttack, 0, kAttackIds - 1);
    byAttack[static_cast<size_t>(id)] += taken;
}

// Plays one match from start to finish and leaves nothing behind for the next. Each turn finds the
// fighters if needed, applies the bot's level once, lets the script press keys, runs a frame and
// then samples the fighters and the director. Profile, character, level and seed define the match;
// `data` is the caller's directory.
MatchResult PlayMatch(Profile profile, Characters character, int botLevel, uint64_t seed,
                      const std::filesystem::path& data) {
    auto world = duel::bench::StartBotMatch(seed, data, profile == Profile::Autoplay, [character] {
        game::Library::CurrentCharacter = character;
        game::Library::LevelCharacter = 1;
    });

    MatchResult result;
    ScriptedPlayer player(profile, *world, seed);
    Fighters f;
    bool levelSet = false;
    int seenMe = 0, seenBot = 0, roundsDone = 0, roundFrames = 0;
    for (int frame = 0; frame < kMatchFrameLimit && !MatchOver(); ++frame) {
        // The fighters may not exist in the first frames, so the search repeats until both are
        // found and the pointers are then kept for the rest of the match.
        if (!f.me || !f.bot) f = FindFighters(*world);
        if (f.bot && !levelSet) {
            // The director draws the bot's level near the player's; the harness sets it.
            f.bot->Level = botLevel;
            // Total and current health are set together, so the bot starts full at the health of
            // its new level.
            if (f.bot->hm)
                f.bot->hm->TotalHealth = f.bot->hm->CurrentHealth =
                    game::NetworkGP::BotHealth(botLevel);
            result.bot = f.bot->Name;
            levelSet = true;
        }
        // Keys must be set before world->Frame, so that the frame about to run sees them.
        if (f.me && f.bot) player.BeforeFrame(*world, *f.me, *f.bot);
        world->Frame(kFrame);
        game::NetworkGP* director = game::NetworkGP::instance;
        if (!director || !f.me || !f.bot) continue;
        // The round clock and the stun time advance only while StartMatch is set; other frames
        // count toward the frame limit alone.
        if (director->StartMatch) {
            ++roundFrames;
            if (f.me->hm && f.me->hm->IsHit) result.playerStunSeconds += kFrame;
        }
        // Sampling after every frame keeps the blame accurate, since damage is booked under the
        // attack id the attacker holds at this moment.
        CountDamage(*f.me, seenMe, *f.bot, result.botDamage);
        CountDamage(*f.bot, seenBot, *f.me, result.playerDamage);
        // The sum of both sides' wins rises when a round is decided, whoever took it. The frames
        // counted so far become its length, for example 1500 frames make 25 s, and the count
        // restarts.
        int rounds = director->CountGreenWon + director->CountRedWon;
        if (rounds > roundsDone) {
            roundsDone = rounds;
            result.roundSeconds.push_back(roundFrames * static_cast<double>(kFrame));
            result.fightSeconds += roundFrames * static_cast<double>(kFrame);
            roundFrames = 0;
        }
    }
    // The outcome is read while the world still exists. The player fights for Green, and a team of
    // None means that the match was never decided.
    if (game::NetworkGP* director = game::NetworkGP::instance) {
        result.finished = director->teamWin != game::Teams::None;
        result.playerWon = director->teamWin == game::Teams::Green;
    }
    // The world goes first, then the global library and launch settings are put back, so the next
    // match does not inherit this one's character or options.
    world.reset();
    game::Library::Reset();
    game::DevLaunch::Current() = {};
    return result;
}

// --- the table

struct Cell {
    Profile profile;
    Characters character;
    int level;
};

struct Tally {
    int matches = 0, wins = 0, unfinished = 0;
    std::vector<double> rounds;
    std::array<double, kAttackIds> botDamage{}, playerDamage{};
    double stun = 0, fight = 0;
    std::map<Characters, std::pair<int, int>> byBot;  // matches, player wins

    void Add(const MatchResult& r) {
        ++matches;
        wins += r.playerWon;
        unfinished += !r.finished;
        rounds.insert(rounds.end(), r.roundSeconds.begin(), r.roundSeconds.end());
        for (size_t i = 0; i < botDamage.size(); ++i) {
            botDamage[i] += r.botDamage[i];
            playerDamage[i] += r.playerDamage[i];
        }
        stun += r.playerStunSeconds;
        fight += r.fightSeconds;
        // The first match against a bot character creates its entry with both counts at zero.
        auto& [n, w] = byBot[r.bot];
        ++n;
        w += r.playerWon;
    }
    double WinRate() const { return matches ? static_cast<double>(wins) / matches : 0; }
};

// Takes its own copy because it sorts. An even count averages the middle two, so 20, 30, 40 and 50
// give 35, and an empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "id:share%" of the attacks that dealt the most of `damage`.
std::string TopShares(const std::array<double, kAttackIds>& damage, double& topShare) {
    double total = 0;
    for (double d : damage)
        total += d;
    // Set before the early return, so a cell without damage reports a share of 0 instead of
    // leaving the caller's value as it was.
    topShare = 0;
    if (total <= 0) return "-";
    std::vector<std::pair<double, int>> order;
    for (int i = 0; i < kAttackIds; ++i)
        if (damage[static_cast<size_t>(i)] > 0)
            order.push_back({damage[static_cast<size_t>(i)], i});
    // Sorting through reverse iterators puts the largest damage first. With 60 by attack 2, 30 by
    // attack 5 and 10 by attack 0, the text is "2:60% 5:30% 0:10%" and topShare is 0.6. Printed
    // shares are cut to whole percents, while topShare keeps its fraction.
    std::sort(order.rbegin(), order.rend());
    std::ostringstream out;
    for (size_t i = 0; i < order.size() && i < 3; ++i)
        out << (i ? " " : "") << order[i].second << ":"
            << static_cast<int>(100 * order[i].first / total) << "%";
    topShare = order.front().first / total;
    return out.str();
}

// The key identifies a cell in the tally map, so it has to include every field that tells two
// cells apart.
std::string Key(const Cell& c) {
    return std::string(ProfileName(c.profile)) + "/" +
           std::string(game::CharacterName(c.character)) + "/L" + std::to_string(c.level);
}

// Spreads all matches over worker threads, gathers them into one tally per cell, and once the
// threads are done prints the table and derives the headline counters from those tallies.
void BM_Balance(benchmark::State& state) {
    const Options& options = Parsed();
    std::vector<Cell> cells;
    for (Profile p : options.profiles)
        for (int level : options.levels)
            for (Characters c : options.characters)
                cells.push_back({p, c, level});
    std::map<std::string, Tally> tallies;
    for (auto _ : state) {
        std::mutex mutex;
        std::atomic<size_t> next{0};
        // Jobs are numbered through all cells, a block of `matches` for each. With 20 matches and
        // a first seed of 1, job 47 is cell 47 / 20 = 2 with seed 1 + 7 = 8. Every cell thus plays
        // the same seeds, which keeps cells comparable.
        size_t jobs = cells.size() * static_cast<size_t>(options.matches);
        auto work = [&](int worker) {
            // Process id and worker number make the directory unique, so matches running at the
            // same time do not share data files. A worker reuses its directory for all its matches
            // and deletes it at the end.
            std::filesystem::path data =
                std::filesystem::temp_directory_path() /
                ("duel-bench-balance-" + std::to_string(getpid()) + "-" + std::to_string(worker));
            std::filesystem::create_directories(data);
            // The atomic increment gives each job to exactly one worker, and a worker that
            // finishes early simply takes the next.
            for (size_t job = next++; job < jobs; job = next++) {
                const Cell& cell = cells[job / static_cast<size_t>(options.matches)];
                uint64_t seed = options.seed + job % static_cast<size_t>(options.matches);
                MatchResult r = PlayMatch(cell.profile, cell.character, cell.level, seed, data);
                // The lock is taken after the match has been played, so only the update of the
                // shared map is serialised.
                std::lock_guard lock(mutex);
                tallies[Key(cell)].Add(r);
            }
            std::filesystem::remove_all(data);
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < std::max(1, options.threads); ++t)
            threads.emplace_back(work, t);
        // The workers use the mutex, the counter and the tallies by reference, so they must be
        // joined before those go out of scope and before the table is read.
        for (auto& t : threads)
            t.join();
    }

    std::printf("\n%-28s %5s %6s %8s %8s %7s  %-26s %-26s\n", "profile/character/bot level", "n",
                "win%", "round_md", "round_mn", "stun%", "bot damage by attack",
                "player damage by attack");
    std::vector<double> l1Rounds;
    Tally novice1, focused1, novice10, mirror;
    double worstTop = 0;
    for (const Cell& cell : cells) {
        const Tally& t = tallies[Key(cell)];
        double mean = 0;
        for (double r : t.rounds)
            mean += r;
        mean = t.rounds.empty() ? 0 : mean / static_cast<double>(t.rounds.size());
        double botTop = 0, playerTop = 0;
        std::string botShares = TopShares(t.botDamage, botTop);
        std::string playerShares = TopShares(t.playerDamage, playerTop);
        std::printf("%-28s %5d %5.0f%% %7.1fs %7.1fs %6.1f%%  %-26s %-26s%s\n", Key(cell).c_str(),
                    t.matches, 100 * t.WinRate(), Median(t.rounds), mean,
                    t.fight > 0 ? 100 * t.stun / t.fight : 0, botShares.c_str(),
                    playerShares.c_str(), t.unfinished ? " (unfinished matches)" : "");
        // Carries over only what the headline figures use, namely matches, wins and rounds; damage
        // and stun stay behind in the cell's own tally.
        auto merge = [&](Tally& into) {
            into.matches += t.matches;
            into.wins += t.wins;
            into.rounds.insert(into.rounds.end(), t.rounds.begin(), t.rounds.end());
        };
        if (cell.level == 1 && cell.profile == Profile::Novice) merge(novice1);
        if (cell.level == 1 && cell.profile == Profile::Focused) merge(focused1);
        if (cell.level == 10 && cell.profile == Profile::Novice) merge(novice10);
        if (cell.level == 1 && cell.profile != Profile::Passive)
            l1Rounds.insert(l1Rounds.end(), t.rounds.begin(), t.rounds.end());
        // The highest share held by one attack in any of these cells, whichever side dealt it. It
        // is a maximum over cells, not an average.
        if (cell.level == 1 && cell.profile != Profile::Passive)
            worstTop = std::max({worstTop, botTop, playerTop});
        // Autoplay on both sides at equal health: the characters' mirror.
        if (cell.level == 1 && cell.profile == Profile::Autoplay) {
            for (const auto& [bot, counts] : t.byBot) {
                // Bouts between two of the same character say nothing about which character is
                // stronger, so they are left out.
                if (bot == cell.character) continue;
                bool swordMasterIsPlayer = cell.character == Characters::SwordMaster;
                mirror.matches += counts.first;
                // Wins are always counted for SwordMaster. If Shadow is the player and wins 8 of
                // 20 decided matches against SwordMaster, then 20 - 8 = 12 are added.
                mirror.wins += swordMasterIsPlayer ? counts.second : counts.first - counts.second;
            }
        }
    }
    std::printf(
        "targets: novice vs level 1 wins 35-60%%, focused >= 70%%, level 10 beats the novice "
        ">= 80%%, rounds 20-45 s, no attack above a third of the damage, stun under a fifth; "
        "SwordMaster against Shadow 45-55%% with autoplay on both sides\n");
    state.counters["novice_win_rate_l1"] = novice1.WinRate();
    state.counters["focused_win_rate_l1"] = focused1.WinRate();
    // Without the check, a sweep that leaves out level 10 or the novice would report 1, as though
    // the bot had won everything.
    state.counters["bot_l10_beats_novice"] = novice10.matches ? 1 - novice10.WinRate() : 0;
    state.counters["round_seconds_median"] = Median(l1Rounds);
    state.counters["top_attack_share_l1"] = worstTop;
    state.counters["swordmaster_mirror_win_rate"] = mirror.WinRate();
}

// The sweep is one long iteration; its figures are the counters, not its time.
BENCHMARK(BM_Balance)->Unit(benchmark::kSecond)->Iterations(1);

// Empty items are dropped, so "1,,5," gives just "1" and "5".
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// Returns true when the argument belongs to the harness and has been stored. On false, main hands
// it on to Google Benchmark.
bool ParseOption(const std::string& arg, Options& o) {
    auto value = [&](const char* name) -> const char* {
        std::string prefix = std::string("--") + name + "=";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The returned pointer lies inside `arg` and is valid only as long as that
        // string.
        return arg.rfind(prefix, 0) == 0 ? arg.c_str() + prefix.size() : nullptr;
    };
    // The comma expression stores the value and then returns true. Text that is not a number reads
    // as 0 and is raised to 1, so at least one match is played per cell.
    if (const char* v = value("matches")) return (o.matches = std::max(1, std::atoi(v))), true;
    if (const char* v = value("threads")) return (o.threads = std::max(1, std::atoi(v))), true;
    if (const char* v = value("seed")) return (o.seed = std::strtoull(v, nullptr, 10)), true;
    if (const char* v = value("levels")) {
        // A given list replaces the defaults instead of adding to them; the profile and character
        // lists work the same way.
        o.levels.clear();
        for (const std::string& s : Split(v))
            o.levels.push_back(std::max(1, std::atoi(s.c_str())));
        return true;
    }
    if (const char* v = value("profiles")) {
        o.profiles.clear();
        for (const std::string& s : Split(v))
            for (Profile p :
                 {Profile::Passive, Profile::Novice, Profile::Focused, Profile::Autoplay})
                if (s == ProfileName(p)) o.profiles.push_back(p);
        return true;
    }
    if (const char* v = value("characters")) {
        o.characters.clear();
        for (const std::string& s : Split(v)) {
            Characters c;
            if (game::CharacterFromName(s, c)) o.characters.push_back(c);
        }
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The harness's own options are taken out before Google Benchmark reads the rest.
    std::vector<char*> rest{argv[0]};
    // This has to finish before the benchmarks run, because BM_Balance takes its sweep from
    // Parsed().
    for (int i = 1; i < argc; ++i)
        if (!ParseOption(argv[i], Parsed())) rest.push_back(argv[i]);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    // Initialize removes the flags it knows, so anything still left belongs to neither side. A
    // misspelt option such as --match=5 therefore ends the run with code 1 instead of being
    // ignored.
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
