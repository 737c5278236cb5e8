#include "hosts/cpu/computer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "game/play.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace cpu {

namespace {

constexpr std::uint64_t millisecond = 1'000'000;
constexpr std::uint64_t second = 1000 * millisecond;

// How a skill plays: keys a second, the pause before the first key of a piece, how often it takes
// a worse place than the best it found and from how many of the best, and whether it thinks of
// the next piece when the panel shows it.
struct Pace {
    double keys;
    std::uint64_t think;
    double mistakes;
    int among;
    bool lookahead;
};
constexpr Pace paces[strongest] = {
    {3, 900 * millisecond, 0.35, 8, false}, {5, 600 * millisecond, 0.2, 6, false},
    {8, 350 * millisecond, 0.15, 5, false}, {12, 200 * millisecond, 0.05, 3, false},
    {20, 120 * millisecond, 0, 1, true},
};

// A person looks at the banner, the table or the shop for a moment before pressing a key.
constexpr std::uint64_t bannerlook = 1200 * millisecond;
constexpr std::uint64_t tablelook = 1500 * millisecond;
constexpr std::uint64_t namelook = 600 * millisecond;
constexpr std::uint64_t shoplook = 800 * millisecond;

const char name[] = "CPU";

// The stages of a player that the computer tells apart: dead's steps, and these.
constexpr int nogame = -1;
constexpr int playing = 0;
constexpr int banner = 3;
constexpr int naming = 5;
constexpr int table = 7;
constexpr int shopping = 100;

// What a computer would buy, best first: the next piece to think ahead with, then what hurts an
// opponent most, then an easier set and slower pieces for itself. The lower key it never uses.
constexpr int wishes[] = {0, 7, 6, 3, 4, 2, 5};

int stageof(int i)
{
    if (play.mode < 0 || (play.mode == 0 && i != 0)) {
        return nogame;
    }
    if (play.shop.open != 0) {
        return shopping;
    }
    return play.dead[i];
}

Board boardof(int i)
{
    Board board;
    board.max = std::clamp<int>(player[i].max, 0, depth);
    for (int y = 0; y < depth; ++y) {
        std::uint16_t row = 0;
        for (int x = 0; x < columns; ++x) {
            if (map[i][x][y] != 0) {
                row = static_cast<std::uint16_t>(row | 1u << x);
            }
        }
        board.row[static_cast<std::size_t>(y)] = y < board.max ? row : fullrow;
    }
    return board;
}

char commandof(Move move)
{
    switch (move) {
    case Move::turn:
        return comturn;
    case Move::left:
        return comleft;
    default:
        return comright;
    }
}

// Mixes the seed's bits well, so that near seeds give unrelated games.
std::uint64_t scramble(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

std::uint64_t later(std::uint64_t a, std::uint64_t b)
{
    return std::max(a, b);
}

} // namespace

bool parseplayers(const std::string& text, Options& options, std::string& error)
{
    Options parsed = options;
    parsed.plays[0] = parsed.plays[1] = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (part != "1" && part != "2") {
            error = "--cpu takes the players the computer plays: 1, 2 or 1,2 (not \"" + text + "\")";
            return false;
        }
        parsed.plays[part == "1" ? 0 : 1] = true;
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    options = parsed;
    return true;
}

bool parseskill(const std::string& text, Options& options, std::string& error)
{
    const auto skillof = [](const std::string& part, int& skill) {
        const auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), skill);
        return !part.empty() && failure == std::errc{} && end == part.data() + part.size() && skill >= gentlest &&
               skill <= strongest;
    };
    const std::size_t comma = text.find(',');
    int first = 0;
    int second = 0;
    const bool good = comma == std::string::npos
                          ? skillof(text, first)
                          : skillof(text.substr(0, comma), first) && skillof(text.substr(comma + 1), second);
    if (!good) {
        error = "--skill takes a whole number from 1 (gentle) to 5 (strong), or one for each player as 5,3; not \"" +
                text + "\"";
        return false;
    }
    options.skill[0] = first;
    options.skill[1] = comma == std::string::npos ? first : second;
    return true;
}

Computer::Random::Random(std::uint64_t seed) : state(scramble(seed) | 1u) {}

double Computer::Random::uniform()
{
    // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1Du) >> 11) / static_cast<double>(1ull << 53);
}

int Computer::Random::below(int count)
{
    return std::min(count - 1, static_cast<int>(uniform() * count));
}

Computer::Computer(const Options& options, std::int64_t seed) : seats{seat(options, seed, 0), seat(options, seed, 1)} {}

Computer::Seat Computer::seat(const Options& options, std::int64_t seed, int i)
{
    const int skill = std::clamp(options.skill[i], gentlest, strongest);
    return Seat(options.plays[i], skill,
                static_cast<std::uint64_t>(seed) * 16 + static_cast<std::uint64_t>(skill) * 2 +
                    static_cast<std::uint64_t>(i));
}

void Computer::act(std::uint64_t now)
{
    if (pc::keypending()) {
        return; // the game has not read the last key yet, the computer's or a person's
    }
    for (int k = 1; k <= 2; ++k) {
        const int i = (last + k) % 2;
        const Intent intent = intend(i, now);
        if (intent.command != comnone && intent.at <= now) {
            press(i, intent.command, now);
            return;
        }
    }
}

std::uint64_t Computer::due(std::uint64_t now)
{
    std::uint64_t soonest = never;
    for (int i = 0; i < 2; ++i) {
        const Intent intent = intend(i, now);
        if (intent.command != comnone) {
            soonest = std::min(soonest, std::max(intent.at, now));
        }
    }
    return soonest;
}

Computer::Intent Computer::intend(int i, std::uint64_t now)
{
    Seat& seat = seats[i];
    if (!seat.computer) {
        return {comnone, never};
    }
    const int stage = stageof(i);
    if (stage != seat.stage) {
        seat.stage = stage;
        seat.since = now;
        seat.planned = false;
    }
    switch (stage) {
    case playing:
        return playpiece(i, now);
    case banner:
    case table: {
        // Any of the player's keys will do; the drop key is the one at hand.
        const char command = either(i, comdrop, either(i, comturn, either(i, comleft, comright)));
        if (!haskey(i, command)) {
            return {comnone, never};
        }
        return {command, later(seat.ready, seat.since + (stage == banner ? bannerlook : tablelook))};
    }
    case naming:
        return entername(i);
    case shopping:
        return shop(i);
    default:
        return {comnone, never};
    }
}

Computer::Intent Computer::playpiece(int i, std::uint64_t now)
{
    Seat& seat = seats[i];
    if (play.dp[i] != 0) {
        return {comnone, never}; // dropped: it falls a row every pass until it lands
    }
    const Board board = boardof(i);
    const int shape = play.pc[i];
    const Spot at{play.px[i], play.py[i], play.dir[i]};
    // A new piece, or the well changed under it (garbage, a new level): choose again. A piece at
    // the top is one the player has only just seen.
    if (!seat.planned || shape != seat.shape || !(board == seat.board)) {
        plan(i, now, at.y == 0);
    }
    const Moves moves{haskey(i, comturn), haskey(i, comleft), haskey(i, comright)};
    std::vector<Move> path;
    if (seat.target.x != at.x || seat.target.dir != at.dir) {
        // The piece is not where the keys so far should have put it, or cannot go on from there
        // (it fell, a person moved it, a key was lost): the best place from where it is now.
        if (!route(board, shape, at, seat.target.dir, seat.target.x, moves, path)) {
            plan(i, now, false);
            route(board, shape, at, seat.target.dir, seat.target.x, moves, path);
        }
    }
    const char command = path.empty() ? static_cast<char>(comdrop) : commandof(path.front());
    if (!haskey(i, command)) {
        return {comnone, never};
    }
    return {command, later(seat.ready, seat.thinking)};
}

void Computer::plan(int i, std::uint64_t now, bool think)
{
    Seat& seat = seats[i];
    const Pace& pace = paces[seat.skill - 1];
    Situation situation;
    situation.board = boardof(i);
    situation.shape = play.pc[i];
    situation.at = {play.px[i], play.py[i], play.dir[i]};
    situation.next = pace.lookahead && player[i].next != 0 ? play.nextpc[i] : -1;
    situation.kill = play.mode == 2;
    situation.moves = {haskey(i, comturn), haskey(i, comleft), haskey(i, comright)};

    const std::vector<Placement> places = placements(situation);
    std::size_t chosen = 0;
    const int among = std::min(pace.among, static_cast<int>(places.size()));
    if (among > 1 && seat.random.uniform() < pace.mistakes) {
        const auto worse = static_cast<std::size_t>(1 + seat.random.below(among - 1));
        if (places[worse].value > fatal) {
            chosen = worse;
        }
    }
    seat.target = places.empty() ? situation.at : places[chosen].rest;
    seat.planned = true;
    seat.shape = situation.shape;
    seat.board = situation.board;
    if (think) {
        seat.thinking =
            now + static_cast<std::uint64_t>(static_cast<double>(pace.think) * (0.75 + 0.5 * seat.random.uniform()));
    }
}

Computer::Intent Computer::entername(int i)
{
    const Seat& seat = seats[i];
    const int position = bgpos[i];
    if (position < 0 || position >= 3) {
        return {comnone, never};
    }
    const char letter = bgalpha[i];
    const char wanted = name[position];
    char command = comdrop;
    if (letter != wanted) {
        const int forward = ((wanted - letter) % 26 + 26) % 26;
        command = forward <= 13 ? either(i, comright, comlower) : either(i, comleft, comturn);
    }
    if (!haskey(i, command)) {
        return {comnone, never};
    }
    return {command, later(seat.ready, seat.since + namelook)};
}

Computer::Intent Computer::shop(int i)
{
    const Seat& seat = seats[i];
    const shoptype& state = play.shop;
    if (state.done[i] != 0) {
        return {comnone, never};
    }
    const int doneslot = state.lim1[i] + state.lim2[i];
    int wanted = doneslot;
    if (seat.skill > gentlest) {
        for (const int k : wishes) {
            if (state.code[i][k] != shopunlisted && player[i].bucks >= cost[k]) {
                wanted = state.code[i][k];
                break;
            }
        }
    }
    char command = comdrop;
    if (state.choice[i] < wanted) {
        command = either(i, comright, comlower);
    } else if (state.choice[i] > wanted) {
        command = either(i, comleft, comturn);
    }
    if (!haskey(i, command)) {
        return {comnone, never};
    }
    return {command, later(seat.ready, seat.since + shoplook)};
}

bool commandkey(int i, char command, std::uint8_t& character, std::uint8_t& code)
{
    for (const setuptype* table : {static_cast<const setuptype*>(&setup[i]), &setupdefaults[i]}) {
        const unsigned char* key = table->key[static_cast<int>(command)];
        // What the game reads for the key: a character upper-cased, or 0 and the extended code.
        const unsigned char ch1 = key[0] != 0 ? static_cast<unsigned char>(std::toupper(key[0])) : 0;
        const unsigned char ch2 = key[0] != 0 ? 0 : key[1];
        if (ch1 != pc::key::escape && getcom(ch1, ch2, i) == command) {
            character = key[0];
            code = key[0] != 0 ? 0 : key[1];
            return true;
        }
    }
    return false;
}

bool Computer::haskey(int i, char command) const
{
    std::uint8_t character = 0;
    std::uint8_t code = 0;
    return commandkey(i, command, character, code);
}

char Computer::either(int i, char first, char second) const
{
    return haskey(i, first) ? first : second;
}

void Computer::press(int i, char command, std::uint64_t now)
{
    Seat& seat = seats[i];
    if (typist) {
        typist(i, command);
    } else {
        std::uint8_t character = 0;
        std::uint8_t code = 0;
        commandkey(i, command, character, code);
        pc::presskey(character, code);
    }
    const double interval = static_cast<double>(second) / paces[seat.skill - 1].keys;
    seat.ready = now + static_cast<std::uint64_t>(interval * (0.8 + 0.4 * seat.random.uniform()));
    last = i;
}

} // namespace cpu
