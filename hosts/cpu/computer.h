#pragma once
// Computer players. A computer player watches the game as a person at the keyboard would (its own
// well, its falling piece, the next piece when its panel shows it, the banner, the name being
// entered, the shop's lists) and types that player's keys from the settings into the keyboard
// buffer: one key at a time, only when the buffer is empty, at the pace its skill allows. So the
// game reads its keys as it reads a person's, and a person at the same keyboard still plays.
// It never presses Escape and never acts in the menus.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "hosts/cpu/planner.h"

namespace cpu {

inline constexpr int gentlest = 1;
inline constexpr int strongest = 5;
inline constexpr int defaultskill = 3;
inline constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

struct Options {
    bool plays[2] = {false, false}; // player 1, player 2
    int skill[2] = {defaultskill, defaultskill};

    bool any() const { return plays[0] || plays[1]; }
};

// The value of --cpu: "1", "2", or both as "1,2". False, with `error` saying why, for anything else.
bool parseplayers(const std::string& text, Options& options, std::string& error);
// The value of --skill: a whole number from 1 to 5 for both players, or two of them, "5,3", for
// player 1 and player 2.
bool parseskill(const std::string& text, Options& options, std::string& error);

// The key the game reads as `command` of player `i` (0 or 1): the settings' own, or the default
// the game falls back to for an entry without one, as the key buffer takes it. False when there
// is none to type (the entry's key is Escape, or a key of another command).
bool commandkey(int i, char command, std::uint8_t& character, std::uint8_t& code);

class Computer {
public:
    // The same seed and skill make the same choices in the same game.
    Computer(const Options& options, std::int64_t seed);

    // The host has control at `now` (nanoseconds on its clock) while the game looks at the
    // keyboard: a computer player whose key is due types it, if the buffer is empty.
    void act(std::uint64_t now);
    // When a key will next be due if the game stays as it is; `never` when none will.
    std::uint64_t due(std::uint64_t now);
    // Gives each command to `typist` instead of typing its key: a guest's computer sends it to
    // the host, whose key buffer it belongs in.
    using Typist = std::function<void(int player, char command)>;
    void typeinto(Typist to) { typist = std::move(to); }

private:
    // A small generator of the computer's own, so that the game's is never touched.
    class Random {
    public:
        explicit Random(std::uint64_t seed);
        double uniform();
        int below(int count);

    private:
        std::uint64_t state;
    };

    struct Intent {
        char command;
        std::uint64_t at;
    };

    struct Seat {
        Seat(bool computer, int skill, std::uint64_t seed) : computer(computer), skill(skill), random(seed) {}

        bool computer;
        int skill;
        Random random;
        std::uint64_t ready = 0; // no key before this: the pace of the keys
        // What the player is doing (playing, a step after the game, the shop) and since when.
        int stage = -1;
        std::uint64_t since = 0;
        // The place chosen for the falling piece, and what it was chosen for.
        bool planned = false;
        int shape = -1;
        Board board;
        Spot target;
        std::uint64_t thinking = 0; // no key for the piece before this
    };

    static Seat seat(const Options& options, std::int64_t seed, int i);
    Intent intend(int i, std::uint64_t now);
    Intent playpiece(int i, std::uint64_t now);
    Intent entername(int i);
    Intent shop(int i);
    void plan(int i, std::uint64_t now, bool think);
    bool haskey(int i, char command) const;
    char either(int i, char first, char second) const;
    void press(int i, char command, std::uint64_t now);

    Seat seats[2];
    Typist typist;
    int last = 1; // who typed last; the other goes first when both have a key due
};

} // namespace cpu
