#include "game/sequence.h"

#include <cstdint>

#include "game/pieces.h"
#include "game/play.h"
#include "game/settings.h"
#include "game/tumblix.h"

namespace {

// Entry k of the sequence. The record holds the last shapehistory entries: a race has no end, and
// the two players are never that far apart in it unless one of them stands still for thousands of
// the other's pieces, when the one behind simply gets pieces of its own.
std::int8_t& entry(std::int32_t k)
{
    return play.shapehis[static_cast<std::uint32_t>(k) % shapehistory];
}

// A recorded shape s for a player of set `own` behind a player of set `other`.
std::int8_t adapted(int s, int own, int other)
{
    if (own == 0 && other != 0 && s > 6) {
        return static_cast<std::int8_t>(selectpiece(own));
    }
    if (own != 0 && other == 0) {
        const int f = selectpiece(own);
        return static_cast<std::int8_t>(f <= 6 ? s : f);
    }
    // An extra shape of the other set becomes the matching one of this set. Only the simplified
    // set's own extra shapes (drawn in advance by the player itself, before a shop changed the
    // sets) stay, as three more would name no shape.
    if (own != 0 && other != 0 && own != other && s > 6) {
        if (own == 1) {
            return static_cast<std::int8_t>(s - 3);
        }
        if (own == 2 && s <= 9) {
            return static_cast<std::int8_t>(s + 3);
        }
    }
    return static_cast<std::int8_t>(s);
}

} // namespace

void firstpieces(int i)
{
    play.pc[i] = static_cast<std::int8_t>(selectpiece(player[i].set));
    play.nextpc[i] = static_cast<std::int8_t>(selectpiece(player[i].set));
    if (setup[1].idshape != 0) {
        entry(0) = play.pc[1] = play.pc[0];
        entry(1) = play.nextpc[1] = play.nextpc[0];
    }
}

void startsequence()
{
    entry(2) = static_cast<std::int8_t>(selectpiece(player[0].set));
    play.tshape[0] = 1;
    play.tshape[1] = 1;
}

void nextpiece(int i)
{
    const int i2 = i == 0 ? 1 : 0;
    if (setup[1].idshape == 0) {
        play.nextpc[i] = static_cast<std::int8_t>(selectpiece(player[i].set));
        return;
    }
    if (play.tshape[i] >= play.tshape[i2]) {
        ++play.tshape[i];
        play.nextpc[i] = entry(play.tshape[i]);
        entry(play.tshape[i] + 1) = static_cast<std::int8_t>(selectpiece(player[i].set));
        return;
    }
    ++play.tshape[i];
    play.nextpc[i] = adapted(entry(play.tshape[i]), player[i].set, player[i2].set);
}
