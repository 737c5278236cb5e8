/*
 * Turns what a run leaves behind into values a test can compare: the JSON state becomes a State,
 * and a picture 320 pixels wide becomes a Well of '#' and '.' cells. The falling piece is found by
 * clearing from the pictured well the cells the map holds, so picture and map must show the same
 * moment. The result can then be compared with a well built from a shape.
 */
#include "tests/gameview.h"

#include "tests/json.h"

namespace {

constexpr int welly = 8; // the cells of every well start 8 rows down, 10 pixels apart

} // namespace

State readstate(const HeadlessRun& run, const std::string& file)
{
    const Json json = parsejson(run.text(file));
    State state;
    for (std::size_t i = 0; i < 2; ++i) {
        Side& s = state.side[i];
        const Json& p = json["player"][i];
        s.score = p["score"].number;
        s.level = p["level"].number;
        s.rows = p["rows"].number;
        s.bucks = p["bucks"].number;
        s.max = p["max"].number;
        s.bgscore = json["bgscore"][i].number;
        s.bgover = json["bgover"][i].number;
        s.bgname = json["bgname"][i].text;
        s.bgpos = json["bgpos"][i].number;
        for (std::size_t y = 0; y < s.well.size(); ++y) {
            s.well[y] = json["map"][i][y].text;
        }
    }
    const Json& play = json["play"];
    // With a null `play`, mode keeps its -1 and the piece fields their 0, so check ingame before
    // reading them.
    state.ingame = !play.null;
    if (state.ingame) {
        state.mode = play["mode"].number;
        for (std::size_t i = 0; i < 2; ++i) {
            Side& s = state.side[i];
            s.pc = play["pc"][i].number;
            s.nextpc = play["nextpc"][i].number;
            s.px = play["px"][i].number;
            s.py = play["py"][i].number;
            s.dir = play["dir"][i].number;
            s.dead = play["dead"][i].number;
            s.tshape = play["tshape"][i].number;
        }
    }
    return state;
}

unsigned char at(const Picture& picture, int x, int y)
{
    // The checked access throws past the end of a short picture, but an x of 320 would quietly
    // read the next row.
    return picture.at(static_cast<std::size_t>(y * 320 + x));
}

unsigned char cellcolour(const Picture& picture, int wellx, int x, int y)
{
    // In a well starting at column 0, cell (2, 3) is read at x = 20 + 4 = 24 and y = 8 + 30 + 4 =
    // 42.
    return at(picture, wellx + 10 * x + 4, welly + 10 * y + 4);
}

Well pictured(const Picture& picture, int wellx)
{
    Well well = autoplay::emptywell();
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 10; ++x) {
            well[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                cellcolour(picture, wellx, x, y) != 0 ? '#' : '.';
        }
    }
    return well;
}

Well without(Well well, const Well& other)
{
    for (std::size_t y = 0; y < well.size(); ++y) {
        for (std::size_t x = 0; x < 10; ++x) {
            if (other[y][x] == '#') {
                well[y][x] = '.';
            }
        }
    }
    return well;
}

Well falling(const Picture& picture, int wellx, const Well& map)
{
    return without(pictured(picture, wellx), map);
}

Well placed(int shape, int dir, int x, int y)
{
    return autoplay::with(autoplay::emptywell(), autoplay::grid(shape, dir), x, y);
}

std::string show(const Well& well)
{
    std::string text = "\n";
    for (const std::string& row : well) {
        text += row + "\n";
    }
    return text;
}
