/*
 * Sets the game's globals by hand and compares the JSON text that headless::statejson() makes of
 * them, so no game has to be played. One test compares the whole text, the others the part they
 * set. The globals keep their values from one test to the next, so the test that fills play clears
 * it before each filling and again at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "13h/13h.h"
#include "game/play.h"
#include "game/tumblix.h"
#include "hosts/headless/state.h"

namespace {

TEST(State, WritesTheGlobalsInTheirFixedShape)
{
    // The values stand in the order the JSON prints them, from score to speed, so 19 comes out as
    // max and 2 as set.
    player[0] = {123456, 3, 10, 7, 19, 1, 4, 2, 4};
    player[1] = {-1, 0, 15, 0, 12, 0, 12, 0, 6};
    ::map[0][0][0] = 1;    // top left
    ::map[0][9][18] = 200; // bottom right: any non-zero value is a filled cell
    ::map[1][4][17] = 1;
    bgscore[0] = 50;
    bgscore[1] = 0;
    bgshakex = -3;
    bgshakey = 2;
    bgshakeamp = 9;
    // Above 2147483647, so it would come out negative if it were written as a signed 32-bit
    // number.
    bgover[0] = 4000000000u;
    bgover[1] = 0;
    bgname[0][0] = 'A';
    // A bare quote would end the JSON string early, so it and the backslash each need a backslash
    // in front.
    bgname[0][1] = '"';
    bgname[0][2] = '\\';
    bgname[0][3] = 0;
    bgname[1][0] = 'Z';
    bgname[1][1] = '\x01';
    bgname[1][2] = 0;
    bgname[1][3] = 'X'; // past the end of the name
    bgalpha[0] = 'B';
    bgalpha[1] = 0;
    bgpos[0] = 3;
    bgpos[1] = 1;
    slide = 64000;

    const std::string empty = "\"..........\"";
    // map is indexed by player, column and row, but the text runs row by row: cell [0][9][18] is
    // the tenth character of the nineteenth string.
    std::string well0 = "[\"#.........\"";
    std::string well1 = "[" + empty;
    for (int y = 1; y < 18; ++y) {
        well0 += "," + empty;
        well1 += y == 17 ? ",\"....#.....\"" : "," + empty;
    }
    well0 += ",\".........#\"]";
    well1 += "," + empty + "]";

    EXPECT_EQ(headless::statejson(),
              "{\"player\":[{\"score\":123456,\"level\":3,\"rows\":10,\"bucks\":7,\"max\":19,\"lower\":1,\"next\":4,"
              "\"set\":2,\"speed\":4},{\"score\":-1,\"level\":0,\"rows\":15,\"bucks\":0,\"max\":12,\"lower\":0,"
              "\"next\":12,\"set\":0,\"speed\":6}],\n"
              "\"map\":[" +
                  well0 + "," + well1 +
                  "],\n"
                  "\"bgscore\":[50,0],\"bgshakex\":-3,\"bgshakey\":2,\"bgshakeamp\":9,\"bgover\":[4000000000,0],"
                  "\"bgname\":[\"A\\\"\\\\\",\"Z\\u0001\"],\n"
                  "\"bgalpha\":[66,0],\"bgpos\":[3,1],\"slide\":64000,\n"
                  "\"play\":null}\n");
}

// Inside a game the state names the falling pieces and each player's step; a one-player game
// leaves the second player's side at 0.
TEST(State, ShowsTheGameBeingPlayed)
{
    clearplay();
    EXPECT_NE(headless::statejson().find(",\n\"play\":null}\n"), std::string::npos);

    play.mode = 2;
    play.pc[0] = 12;
    play.pc[1] = 0;
    play.nextpc[0] = 3;
    play.nextpc[1] = 9;
    play.px[0] = -1;
    play.px[1] = 9;
    play.py[0] = 18;
    play.py[1] = 0;
    play.dir[0] = 3;
    play.dir[1] = 1;
    play.dead[0] = 10;
    play.dead[1] = 5;
    play.tshape[0] = 123456;
    play.tshape[1] = 1;
    play.shapehis[0] = 5; // not shown
    play.shop.open = 1;
    play.shop.choice[0] = 3;
    play.shop.choice[1] = 0;
    play.shop.done[1] = 1;
    play.shop.lim1[0] = 4; // not shown
    std::string json = headless::statejson();
    // Comparing from the play key to the end also proves that the fields marked as not shown add
    // nothing.
    EXPECT_EQ(json.substr(json.find(",\n\"play\":")),
              ",\n\"play\":{\"mode\":2,\"pc\":[12,0],\"nextpc\":[3,9],\"px\":[-1,9],\"py\":[18,0],\"dir\":[3,1],"
              "\"dead\":[10,5],\"tshape\":[123456,1],\"shop\":{\"choice\":[3,0],\"done\":[0,1]}}}\n");

    // Mode 0 is a game too and must not be taken for none; a closed shop gives null.
    clearplay();
    play.mode = 0;
    play.pc[0] = 4;
    json = headless::statejson();
    EXPECT_EQ(json.substr(json.find(",\n\"play\":")),
              ",\n\"play\":{\"mode\":0,\"pc\":[4,0],\"nextpc\":[0,0],\"px\":[0,0],\"py\":[0,0],\"dir\":[0,0],"
              "\"dead\":[0,0],\"tshape\":[0,0],\"shop\":null}}\n");
    clearplay();
}

TEST(State, StopsANameAtThreeCharacters)
{
    // A name without its zero byte must not run into the next one.
    for (int i = 0; i < 4; ++i) {
        bgname[0][i] = 'Q';
        bgname[1][i] = 'R';
    }
    const std::string json = headless::statejson();
    EXPECT_NE(json.find("\"bgname\":[\"QQQ\",\"RRR\"]"), std::string::npos) << json;
}

} // namespace
