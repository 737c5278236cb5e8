/*
 * Turns typed words into changes to the two settings records, and the records back into words.
 * Both directions share the same word tables, so a value shown can be typed back. Making a change
 * has two stages: keychange and optionchange check the words and return either an error or a
 * function, and that function touches the records only when the caller runs it on records it has
 * read. Record 0 holds the one-player options and player 1's keys, record 1 the two-player options
 * and player 2's keys.
 */
#include "hosts/setup/rules.h"

#include <cctype>
#include <cstdio>

namespace setuprules {

// The position of a name is the index of its action in a record's key table, so the order cannot
// change without changing the meaning of stored files.
const char* const actionnames[actions] = {"left", "right", "turn", "lower", "drop"};
const char* const optionnames[7] = {"level", "lower", "next", "set", "speed", "same-pieces", "shop"};

namespace {

struct Word {
    const char* name;
    int value;
};

constexpr Word switches[] = {{"off", 0}, {"on", 1}};
constexpr Word shapesets[] = {{"normal", 0}, {"extended", 1}, {"simplified", 2}};
// The numbers are what the record stores, and they have a gap: a stored 5 matches no word and is
// shown as "5 (not one the game knows)".
constexpr Word speeds[] = {{"fast", 3}, {"normal", 4}, {"slow", 6}};

// Matches exactly, so callers lower the case first; `value` is left alone when nothing matches.
template <std::size_t n> bool findword(const Word (&words)[n], const std::string& name, int& value)
{
    for (const Word& word : words) {
        if (name == word.name) {
            value = word.value;
            return true;
        }
    }
    return false;
}

template <std::size_t n> std::string wordfor(const Word (&words)[n], int value)
{
    for (const Word& word : words) {
        if (value == word.value) {
            return word.name;
        }
    }
    return std::to_string(value) + " (not one the game knows)";
}

template <std::size_t n> std::string choices(const Word (&words)[n])
{
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        // The last word is joined with "or" and those between with commas: the shape sets give
        // "normal, extended or simplified".
        list += i == 0 ? "" : i + 1 == n ? " or " : ", ";
        list += words[i].name;
    }
    return list;
}

std::string lowercase(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The switches are non-zero for on, as the game tests them.
std::string onoff(std::int8_t value)
{
    return value != 0 ? "on" : "off";
}

// Levels are stored from 0, so 0 reads as "1" and 9 as "10"; a stored 10 or -1 gets the longer
// text.
std::string levelname(std::int8_t flevel)
{
    if (flevel >= 0 && flevel <= 9) {
        return std::to_string(flevel + 1);
    }
    return std::to_string(flevel) + " stored (not a level: the game starts at level 1)";
}

// A number from `lowest` to `highest` in one or two digits; lowest - 1 for anything else.
int number(const std::string& text, int lowest, int highest)
{
    // With at most two characters, testing the first and the last covers them all, so stoi can
    // neither throw nor overflow. "07" passes as 7, while "+5" and "-1" do not.
    if (text.empty() || text.size() > 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text.back()))) {
        return lowest - 1;
    }
    const int value = std::stoi(text);
    return value >= lowest && value <= highest ? value : lowest - 1;
}

// The empty apply goes with a filled error, so callers must test the error before calling apply.
Change refused(std::string error)
{
    return {std::move(error), nullptr};
}

} // namespace

std::string shown(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            // The longest result is four characters, as in \x1b, plus the terminator. A typed
            // backslash is doubled so that it cannot be mistaken for the start of an escape.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, byte == '\\' ? "\\\\" : "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

Change keychange(const std::string& playername, const std::string& actionname, const std::string& keyname)
{
    const int playernumber = number(playername, 1, 2);
    if (playernumber < 1) {
        return refused("no player '" + shown(playername) + "': players are 1 and 2");
    }
    int action = 0;
    // Action names must match in exact lower case; running off the end leaves action equal to the
    // count, which marks an unknown name.
    while (action < actions && actionname != actionnames[action]) {
        ++action;
    }
    if (action == actions) {
        return refused("no action '" + shown(actionname) + "': actions are left, right, turn, lower and drop");
    }
    pc::KeyCode key{};
    if (!pc::keynamed(keyname, key, true)) {
        return refused("no key '" + shown(keyname) + "': keys are " + pc::keynamelist);
    }
    // The game upper-cases what it reads, so only the capital can ever match.
    key.character = static_cast<std::uint8_t>(std::toupper(key.character));

    // Everything is captured by value, because the function runs after keychange has returned and
    // its locals are gone.
    return {
        {}, [=](setuptype records[2]) {
            setuptype& to = records[playernumber - 1];
            to.key[action][0] = key.character;
            to.key[action][1] = key.code;
            Done done;
            done.said = "player " + std::to_string(playernumber) + ' ' + actionnames[action] + ": " + pc::keyname(key);
            // Looks through both players' tables after the new key is stored, skipping the entry
            // just set. A duplicate is allowed and only noted, and both bytes must agree to count
            // as one. If player 1's left gets a key that player 2 has for drop, the note names
            // player 2's drop key.
            for (int player = 0; player < 2; ++player) {
                for (int other = 0; other < actions; ++other) {
                    const unsigned char* code = records[player].key[other];
                    if ((player == playernumber - 1 && other == action) || code[0] != key.character ||
                        code[1] != key.code) {
                        continue;
                    }
                    done.notes.push_back(pc::keyname(key) + " is also player " + std::to_string(player + 1) + "'s " +
                                         actionnames[other] +
                                         (player == playernumber - 1 ? " key; the action listed first wins"
                                                                     : " key; in two-player games it acts for both"));
                }
            }
            return done;
        }};
}

Change optionchange(const std::string& game, const std::string& option, const std::string& text)
{
    if (game != "1p" && game != "2p") {
        return refused("no game '" + shown(game) +
                       "': games are 1p (the one-player game) and 2p (the two-player games)");
    }
    const int record = game == "1p" ? 0 : 1;
    const std::string value = lowercase(text);
    const auto bad = [&](const std::string& wanted) {
        return refused(option + " takes " + wanted + ", not '" + shown(text) + "'");
    };
    int chosen = 0;
    // A pointer to the member lets the field be picked before any record exists; it fits only
    // fields of type std::int8_t.
    std::int8_t setuptype::*field = nullptr;
    if (option == "level") {
        // Shifts the typed level to the stored one: "3" becomes 2 and "10" becomes 9. Refused text
        // comes back from number as 0, so it ends up as -1 and is caught below.
        chosen = number(value, 1, 10) - 1;
        if (chosen < 0) {
            return bad("a level from 1 to 10");
        }
        field = &setuptype::flevel;
    } else if (option == "set") {
        if (!findword(shapesets, value, chosen)) {
            return bad(choices(shapesets));
        }
        field = &setuptype::set;
    } else if (option == "speed") {
        if (!findword(speeds, value, chosen)) {
            return bad(choices(speeds));
        }
        field = &setuptype::speed;
    } else if (option == "lower" || option == "next" || option == "same-pieces" || option == "shop") {
        // Tested before the value, so a wrong game is reported even when the value is wrong too.
        if ((option == "same-pieces" || option == "shop") && game == "1p") {
            return refused(option + " is an option of the two-player games only: set 2p " + option);
        }
        if (!findword(switches, value, chosen)) {
            return bad("on or off");
        }
        field = option == "lower"  ? &setuptype::lower
                : option == "next" ? &setuptype::next
                : option == "shop" ? &setuptype::buy
                                   : &setuptype::idshape;
    } else {
        return refused("no option '" + shown(option) +
                       "': options are level, lower, next, set, speed, same-pieces and shop");
    }
    return {{}, [=](setuptype records[2]) {
                // The narrowing loses nothing, since chosen is 0 to 9 for a level and at most 6
                // from the tables.
                records[record].*field = static_cast<std::int8_t>(chosen);
                return Done{game + ' ' + option + ": " + value, {}};
            }};
}

pc::KeyCode effectivekey(const setuptype records[2], int player, int action)
{
    const unsigned char* key = records[player].key[action];
    // Both bytes must be 0 for the entry to count as empty; a key with only one of them set is
    // used as stored.
    if (key[0] == 0 && key[1] == 0) {
        key = setupdefaults[player].key[action];
    }
    return {key[0], key[1]};
}

std::string keytext(const setuptype records[2], int player, int action)
{
    const unsigned char* key = records[player].key[action];
    std::string name = pc::keyname({key[0], key[1]});
    // Only an entry with code 0 is judged as a letter. The stored key is still named first, and
    // the remark is added behind it.
    if (key[1] == 0 && std::islower(key[0])) {
        name += " (never pressed: the game reads letters as capitals)";
    } else if (key[0] == 0 && key[1] == 0) {
        name += " (none stored: the game uses " + pc::keyname(effectivekey(records, player, action)) + ")";
    }
    return name;
}

std::string optionword(const setuptype& record, const std::string& option)
{
    if (option == "level") {
        return levelname(record.flevel);
    }
    if (option == "set") {
        return wordfor(shapesets, record.set);
    }
    if (option == "speed") {
        return wordfor(speeds, record.speed);
    }
    if (option == "lower") {
        return onoff(record.lower);
    }
    if (option == "next") {
        return onoff(record.next);
    }
    if (option == "same-pieces") {
        return onoff(record.idshape);
    }
    // Reached for "shop", and for any name not matched above, so callers should pass a name from
    // optionnames.
    return onoff(record.buy);
}

std::string describe(const setuptype records[2])
{
    std::string out;
    for (int record = 0; record < 2; ++record) {
        const setuptype& from = records[record];
        out += record == 0 ? "One-player game (1p):\n" : "\nTwo-player games (2p):\n";
        out += "  first level:  " + optionword(from, "level") + '\n';
        out += "  lower:        " + optionword(from, "lower") + '\n';
        out += "  next:         " + optionword(from, "next") + '\n';
        out += "  shape set:    " + optionword(from, "set") + '\n';
        out += "  speed:        " + optionword(from, "speed") + '\n';
        // Stored in the one-player record too, but only the two-player games look at them.
        if (record == 1) {
            out += "  same pieces:  " + optionword(from, "same-pieces") + '\n';
            out += "  shop:         " + optionword(from, "shop") + '\n';
        }
        out += "Player " + std::to_string(record + 1) + "'s keys:\n";
        for (int action = 0; action < actions; ++action) {
            const std::string label = std::string(actionnames[action]) + ":";
            // Pads the label to 14 columns, in line with the options above: "left:" takes 9 spaces
            // and "right:" 8. An action name of 14 or more letters would make the count wrap
            // around.
            out += "  " + label + std::string(14 - label.size(), ' ') + keytext(records, record, action) + '\n';
        }
    }
    return out;
}

} // namespace setuprules
