/*
 * Builds one JSON text from the game's global variables, only reading them. Small helpers each
 * turn one kind of value into text, and `pair` applies them to players 0 and 1, so nearly
 * everything held per player comes out as an array of two. statejson joins the parts, and writes
 * null in place of the game or the shop when there is none. The text is put together by hand, so a
 * new field needs its own comma and quotes.
 */
#include "hosts/headless/state.h"

#include <cstdio>

#include "13h/13h.h"
#include "game/play.h"
#include "game/tumblix.h"

namespace headless {

namespace {

std::string number(long long value)
{
    return std::to_string(value);
}

// A name as entered: up to its zero byte, at most three characters, whatever bytes they are.
std::string quoted(const char* text)
{
    std::string result = "\"";
    for (int i = 0; i < 3 && text[i] != 0; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A quote or backslash in a name would otherwise end or garble the JSON string.
        if (c == '"' || c == '\\') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c < ' ' || c > '~') {
            // Room for the backslash, the u, four digits and the closing zero, seven in all.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            result += escape;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

// `each` is called with the player's index and has to return finished JSON, since nothing is
// quoted or escaped here.
template <typename Each> std::string pair(Each each)
{
    return "[" + each(0) + "," + each(1) + "]";
}

std::string record(const playertype& p)
{
    return "{\"score\":" + number(p.score) + ",\"level\":" + number(p.level) + ",\"rows\":" + number(p.rows) +
           ",\"bucks\":" + number(p.bucks) + ",\"max\":" + number(p.max) + ",\"lower\":" + number(p.lower) +
           ",\"next\":" + number(p.next) + ",\"set\":" + number(p.set) + ",\"speed\":" + number(p.speed) + "}";
}

std::string well(int p)
{
    // One string for each row, though the map is indexed by column first; so y is the outer loop.
    // The cell's value is lost, and only filled or empty remains.
    std::string result = "[";
    for (int y = 0; y < wellheight; ++y) {
        // The first row opens without a comma, as JSON allows none before the first element.
        result += y == 0 ? "\"" : ",\"";
        for (int x = 0; x < wellwidth; ++x) {
            result += ::map[p][x][y] != 0 ? '#' : '.';
        }
        result += '"';
    }
    return result + "]";
}

// The original compiler's char is signed; keep it so on every platform.
long long character(char c)
{
    return static_cast<signed char>(c);
}

// The shop between two levels of the kill game: each player's cursor and whether they are done.
std::string shopping()
{
    // With the shop closed its cursors are left out altogether, so a script cannot take old values
    // for current ones.
    if (play.shop.open == 0) {
        return "null";
    }
    return "{\"choice\":" + pair([](int p) { return number(play.shop.choice[p]); }) +
           ",\"done\":" + pair([](int p) { return number(play.shop.done[p]); }) + "}";
}

// The game being played, or null between games.
std::string playing()
{
    // A negative mode stands for no game, and the other fields of `play` are not read then.
    if (play.mode < 0) {
        return "null";
    }
    return "{\"mode\":" + number(play.mode) + ",\"pc\":" + pair([](int p) { return number(play.pc[p]); }) +
           ",\"nextpc\":" + pair([](int p) { return number(play.nextpc[p]); }) +
           ",\"px\":" + pair([](int p) { return number(play.px[p]); }) +
           ",\"py\":" + pair([](int p) { return number(play.py[p]); }) +
           ",\"dir\":" + pair([](int p) { return number(play.dir[p]); }) +
           ",\"dead\":" + pair([](int p) { return number(play.dead[p]); }) +
           ",\"tshape\":" + pair([](int p) { return number(play.tshape[p]); }) + ",\"shop\":" + shopping() + "}";
}

} // namespace

std::string statejson()
{
    // The line breaks fall between members, where JSON ignores them; they only keep the parts
    // apart for a reader.
    return "{\"player\":" + pair([](int p) { return record(player[p]); }) +
           ",\n\"map\":" + pair([](int p) { return well(p); }) +
           ",\n\"bgscore\":" + pair([](int p) { return number(bgscore[p]); }) + ",\"bgshakex\":" + number(bgshakex) +
           ",\"bgshakey\":" + number(bgshakey) + ",\"bgshakeamp\":" + number(bgshakeamp) +
           ",\"bgover\":" + pair([](int p) { return number(bgover[p]); }) +
           ",\"bgname\":" + pair([](int p) { return quoted(bgname[p]); }) +
           ",\n\"bgalpha\":" + pair([](int p) { return number(character(bgalpha[p])); }) +
           ",\"bgpos\":" + pair([](int p) { return number(character(bgpos[p])); }) + ",\"slide\":" + number(slide) +
           ",\n\"play\":" + playing() + "}\n";
}

} // namespace headless
