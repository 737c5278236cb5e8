/*
 * Runs the shop for both players at once, from one stream of keys. The lists, cursors and done
 * flags live in play.shop; displayshop rebuilds the lists from the player records, and each cursor
 * is a slot number that itemat turns back into an offer. A purchase changes the records, so the
 * lists are rebuilt and the other cursor is placed again. The loop ends when both have chosen
 * "DONE", and then the remaining bucks earn interest.
 */
#include "game/shop.h"

#include <cstdint>
#include <cstring>

#include "13h/13h.h"
#include "game/furniture.h"
#include "game/menus.h"
#include "game/play.h"
#include "game/settings.h"
#include "game/tumblix.h"

namespace {

constexpr int items = shopitems;
constexpr int ondone = 99; // the opponent's cursor is on "DONE"

// The position in this table is the offer number k that listed, apply, cost and code share. Offers
// 0 to 3 change the buyer, 4 to 7 the opponent. The prices shown are plain text, while the
// purchase itself goes by cost, so the two have to change together.
const char* const offers[items] = {"Enable Next:$2",  "Enable Lower:$3",  "Lower Speed:$4", "Simplify Set:$5",
                                   "Disable Next:$3", "Disable Lower:$4", "Raise Speed:$5", "Extend Set:$6"};

// What "CURRENT:" says of next, lower, speed and set, by value.
const char* const status[4][7] = {
    {"Next: Disabled", "Next: Enabled"},
    {"Lower: Disabled", "Lower: Enabled"},
    {nullptr, nullptr, nullptr, "Speed: Fast", "Speed: Normal", nullptr, "Speed: Slow"},
    {"Set: Normal", "Set: Extended", "Set: Simplified"},
};
const char* const fieldnames[4] = {"Next: ", "Lower: ", "Speed: ", "Set: "};

// A value the shop has no word for (a settings file can hold any) is shown as its number.
void statusline(int x, int y, int field, std::int8_t value)
{
    // The range test comes before the lookup, and the null test catches the gaps: speed 5 has no
    // word and shows as "Speed: 5".
    if (value >= 0 && value < 7 && status[field][value] != nullptr) {
        outtextxy(x, y, status[field][value]);
        return;
    }
    char text[20];
    std::strcpy(text, fieldnames[field]);
    cstr(value, text + std::strlen(text));
    outtextxy(x, y, text);
}

bool listed(int k, const playertype& own, const playertype& opponent)
{
    // An offer is listed only while its setting can still move in that direction, so speed 6 hides
    // "Lower Speed" and set 1 hides "Extend Set" from the opponent.
    switch (k) {
    case 0:
        return own.next == 0;
    case 1:
        return own.lower == 0;
    case 2:
        return own.speed < 6;
    case 3:
        return own.set < 2;
    case 4:
        return opponent.next != 0;
    case 5:
        return opponent.lower != 0;
    case 6:
        return opponent.speed > 3;
    default:
        return opponent.set != 1;
    }
}

// Speed goes one grade along fast 3, normal 4, slow 6; the set along simplified 2, normal 0, extended 1.
void apply(int k, playertype& own, playertype& opponent)
{
    switch (k) {
    case 0:
        own.next = 1;
        break;
    case 1:
        own.lower = 1;
        break;
    case 2:
        // From fast, two purchases are needed to reach slow: 3 becomes 4, then 4 becomes 6.
        own.speed = own.speed == 3 ? 4 : 6;
        break;
    case 3:
        own.set = own.set == 1 ? 0 : 2;
        break;
    case 4:
        opponent.next = 0;
        break;
    case 5:
        opponent.lower = 0;
        break;
    case 6:
        opponent.speed = opponent.speed == 6 ? 4 : 3;
        break;
    default:
        opponent.set = opponent.set == 2 ? 0 : 1;
        break;
    }
}

// Slots run from the top of a player's list: their own items, the items against the opponent, "DONE".
int doneslot(int i, const std::int8_t* lim1, const std::int8_t* lim2)
{
    // With lim1 3 and lim2 2, slots 0 to 2 are the player's own items, 3 and 4 those against the
    // opponent, and "DONE" is slot 5.
    return lim1[i] + lim2[i];
}

int itemat(int i, int slot, const std::int8_t (*code)[items])
{
    for (int k = 0; k < items; ++k) {
        if (code[i][k] == slot) {
            return k;
        }
    }
    // Slots of offers run from 0 to 7 at most, so neither 99 nor the 100 of an unlisted offer can
    // be mistaken for one.
    return ondone;
}

void cursor(int i, int slot, const int* x, const std::int8_t* lim1, const std::int8_t* lim2, unsigned char add)
{
    int y = 160;
    if (slot < lim1[i]) {
        y = 66 + 6 * slot;
    } else if (slot < doneslot(i, lim1, lim2)) {
        // These heights must match the text rows in displayshop: with lim1 3, slot 4 is the second
        // offer against the opponent, at 116 + 6 = 122.
        y = 116 + 6 * (slot - lim1[i]);
    }
    invbar(x[i] + 1, y - 1, x[i] + 97, y + 5, add);
}

void displayshop(int* x, int* dlx, int* dly, std::int8_t (*code)[items], std::int8_t* lim1, std::int8_t* lim2)
{
    // Both panels are rebuilt even if one player bought, since a purchase touches both lists:
    // "Enable Next" leaves the buyer's list and "Disable Next" joins the opponent's.
    for (int i = 0; i < 2; ++i) {
        const int xi = x[i];
        const playertype& own = player[i];
        const playertype& opponent = player[1 - i];
        drawbk(xi, "Shopping");

        bar(dlx[i] + 35, dly[i] + 86, dlx[i] + 52, dly[i] + 91, 0);
        outintxy(dlx[i] + 35, dly[i] + 86, own.bucks);

        outtextxy(xi + 2, 10, "CURRENT:");
        statusline(xi + 5, 16, 0, own.next);
        statusline(xi + 5, 22, 1, own.lower);
        statusline(xi + 5, 28, 2, own.speed);
        statusline(xi + 5, 34, 3, own.set);

        for (int k = 0; k < items; ++k) {
            code[i][k] = shopunlisted;
        }
        lim1[i] = 0;
        outtextxy(xi + 2, 60, "YOU:");
        int y = 60;
        for (int k = 0; k < 4; ++k) {
            if (listed(k, own, opponent)) {
                y += 6;
                outtextxy(xi + 5, y, offers[k]);
                code[i][k] = lim1[i];
                ++lim1[i];
            }
        }

        outtextxy(xi + 2, 110, "OPPONENT:");
        lim2[i] = 0;
        y = 110;
        for (int k = 4; k < items; ++k) {
            if (listed(k, own, opponent)) {
                y += 6;
                outtextxy(xi + 5, y, offers[k]);
                // Slots carry on from the player's own items, so the first loop must have finished
                // counting lim1.
                code[i][k] = static_cast<std::int8_t>(lim1[i] + lim2[i]);
                ++lim2[i];
            }
        }

        outtextxy(xi + 5, 160, "DONE");
    }
}

// What is left over grows by a third, truncated; the signed byte holds no more than 127.
std::int8_t interest(std::int8_t bucks)
{
    const double grown = bucks * 1.34;
    // The limits are tested before the cast because converting an out-of-range double to a signed
    // byte is undefined. 3 grows to 4.02 and gives 4, 2 stays 2, and 95 reaches 127.3 and gives
    // 127.
    if (grown >= 127) {
        return 127;
    }
    if (grown <= -128) {
        return -128;
    }
    return static_cast<std::int8_t>(grown);
}

} // namespace

void shop(int* x, int* dlx, int* dly)
{
    // Kept in the game's record, where a host can see the lists and the cursors as the wells show them.
    shoptype& state = play.shop;
    // Zero also puts both cursors on the first slot, which is "DONE" when a list is empty.
    std::memset(&state, 0, sizeof state);
    state.open = 1;
    std::int8_t(*code)[items] = state.code;
    std::int8_t* lim1 = state.lim1;
    std::int8_t* lim2 = state.lim2;
    std::int8_t* choice = state.choice;
    std::int8_t* done = state.done;

    displayshop(x, dlx, dly, code, lim1, lim2);
    while (done[0] == 0 || done[1] == 0) {
        cursor(0, choice[0], x, lim1, lim2, 25);
        cursor(1, choice[1], x, lim1, lim2, 25);
        unsigned char ch1 = 0;
        unsigned char ch2 = 0;
        getkey(&ch1, &ch2);
        // Both highlights come off before a cursor moves or a panel is redrawn, at the slots where
        // they were put on.
        cursor(0, choice[0], x, lim1, lim2, 231);
        cursor(1, choice[1], x, lim1, lim2, 231);

        for (int i = 0; i < 2; ++i) {
            if (done[i] != 0) {
                continue;
            }
            const int i2 = 1 - i;
            // The same key is looked up in both players' tables, and each player acts only on
            // their own commands. Right and lower step down the list, left and turn step up.
            const char command = getcom(ch1, ch2, i);
            // The opponent's item is noted by offer number before the purchase, because
            // displayshop overwrites code with new slots.
            const int ocode = choice[i2] == doneslot(i2, lim1, lim2) ? ondone : itemat(i2, choice[i2], code);

            if ((command == comright || command == comlower) && choice[i] < doneslot(i, lim1, lim2)) {
                ++choice[i];
            } else if ((command == comleft || command == comturn) && choice[i] > 0) {
                --choice[i];
            } else if (command == comdrop) {
                if (choice[i] == doneslot(i, lim1, lim2)) {
                    done[i] = 1;
                } else {
                    const int k = itemat(i, choice[i], code);
                    // Without enough bucks the drop changes nothing. After a purchase the buyer's
                    // cursor keeps its slot; if the item left the list, the next entry or "DONE"
                    // moves up under it.
                    if (player[i].bucks >= cost[k]) {
                        apply(k, player[i], player[i2]);
                        player[i].bucks = static_cast<std::int8_t>(player[i].bucks - cost[k]);
                    }
                }
                // A purchase can add entries to the opponent's list, so their cursor follows its item.
                displayshop(x, dlx, dly, code, lim1, lim2);
                // If player 0 buys "Enable Lower" while player 1 is on "Raise Speed", "Disable
                // Lower" appears above that item and player 1's slot goes up by one.
                choice[i2] = static_cast<std::int8_t>(ocode == ondone ? doneslot(i2, lim1, lim2) : code[i2][ocode]);
            }
        }
    }
    std::memset(&state, 0, sizeof state);

    // Interest is added once, after both are done, so it never pays for anything in the same
    // visit.
    for (playertype& record : player) {
        record.bucks = interest(record.bucks);
    }
}
