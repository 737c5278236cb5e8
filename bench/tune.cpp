// Finds the weights of the computer players' rating (cpu::Weights) by playing many games in the
// planner's own model of a well, with the pieces the game's generator deals.
//
// A game here is played as a computer of middle skill plays at the fastest levels: each new piece
// falls a row while it looks, then goes to the place the planner rates best of those it can reach
// from there, but for one piece in seven or so that goes to one of the next four instead; a piece
// that cannot leave the top row ends the game. Without those slips any sensible weights play on
// for tens of thousands of rows, too long to tell them apart; with them a game ends within a few
// hundred, and the weights that last are those that keep the well clean enough to recover.
//
//   1. The one-player weights, by a cross-entropy search: every round draws candidates around a
//      mean, plays each the same games, and moves the mean and spread to the best fifth of them.
//      It starts with every weight at 1 or -1 (rows cleared good, the rest bad) and scores a
//      candidate by the mean rows its games clear, each counted up to a cap.
//   2. The weights scaled so that the largest is 10 and rounded to two figures; new games compare
//      them with the search's own and with the start.
//   3. The weight of rows sent in the kill game, with the rest fixed: kill games in the model, two
//      players placing a piece in turn, each value against a player that gives sent rows no
//      weight of their own. The value that wins the most games more than it loses is the one.
//
// Usage: tune [--threads N] [--rounds N] [--quick]
// The same options give the same search, whatever the number of threads; it takes some minutes
// with 8 threads. --quick is a short search, for trying the program out.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/pieces.h"
#include "hosts/cpu/planner.h"
#include "pc/pc.h"

namespace {

// A game's pieces, from a seed of the game's generator: the normal set, which every game starts
// with. The seed also chooses the slips.
struct Deal {
    std::vector<int> pieces;
    std::uint64_t seed;
};

Deal dealt(int seed, std::size_t count)
{
    pc::srand(static_cast<std::uint16_t>(seed));
    Deal deal{std::vector<int>(count), static_cast<std::uint64_t>(seed)};
    for (int& piece : deal.pieces) {
        piece = selectpiece(0);
    }
    return deal;
}

std::vector<Deal> deals(int first, int count, std::size_t pieces)
{
    std::vector<Deal> result;
    for (int k = 0; k < count; ++k) {
        result.push_back(dealt(first + k, pieces));
    }
    return result;
}

// Where each piece appears, and how far it falls before its first move.
constexpr cpu::Spot appears{4, 0, 0};
constexpr int looking = 1;
// How often a piece slips, and among how many of the best places.
constexpr double slips = 0.15;
constexpr std::size_t among = 5;

class Player {
public:
    Player(const cpu::Weights& weights, std::uint64_t seed, bool kill) : random(seed)
    {
        situation.weights = weights;
        situation.kill = kill;
    }

    cpu::Board& board() { return situation.board; }

    // Places the next piece; false when it cannot leave the top row and the game is over.
    bool place(int piece, cpu::Cleared& cleared)
    {
        situation.shape = piece;
        if (!cpu::fits(situation.board, piece, appears.dir, appears.x, appears.y)) {
            return false;
        }
        situation.at = appears;
        situation.at.y = std::min(looking, cpu::restrow(situation.board, piece, appears));
        const std::vector<cpu::Placement> places = cpu::placements(situation);
        if (places.empty()) {
            return false;
        }
        std::size_t chosen = 0;
        if (std::uniform_real_distribution<double>(0, 1)(random) < slips && places.size() > 1) {
            const std::size_t worse =
                std::uniform_int_distribution<std::size_t>(1, std::min(among, places.size()) - 1)(random);
            if (places[worse].value > cpu::fatal) {
                chosen = worse;
            }
        }
        if (places[chosen].rest.y == 0) {
            return false;
        }
        cleared = cpu::lock(situation.board, piece, places[chosen].rest, situation.kill);
        return true;
    }

private:
    cpu::Situation situation;
    std::mt19937_64 random;
};

// Rows a one-player game clears before it is over, counted up to `cap`.
int oneplayer(const cpu::Weights& weights, const Deal& deal, int cap)
{
    Player player(weights, deal.seed, false);
    int rows = 0;
    cpu::Cleared cleared;
    for (const int piece : deal.pieces) {
        if (!player.place(piece, cleared)) {
            break;
        }
        rows += cleared.rows;
        if (rows >= cap) {
            return cap;
        }
    }
    return rows;
}

// A row of garbage comes in at the bottom of the well and pushes everything up; the top row is lost.
void attacked(cpu::Board& board)
{
    for (int y = 0; y + 1 < cpu::depth; ++y) {
        board.row[static_cast<std::size_t>(y)] = board.row[static_cast<std::size_t>(y + 1)];
    }
    board.row[cpu::depth - 1] = cpu::fullrow;
    board.max = std::max(0, board.max - 1);
}

// A kill game: both players get the same pieces and place one each in turn, `first` first.
// The winner, 0 or 1; -1 when both still play after all the pieces.
int killgame(const cpu::Weights (&weights)[2], const Deal& deal, int first)
{
    Player players[2] = {{weights[0], deal.seed * 2, true}, {weights[1], deal.seed * 2 + 1, true}};
    cpu::Cleared cleared;
    for (std::size_t k = 0; k < 2 * deal.pieces.size(); ++k) {
        const int i = (first + static_cast<int>(k)) % 2;
        if (!players[i].place(deal.pieces[k / 2], cleared)) {
            return 1 - i;
        }
        for (int n = 0; n < cleared.sent; ++n) {
            attacked(players[1 - i].board());
        }
    }
    return -1;
}

// Runs job(0) .. job(count - 1) on `threads` threads.
void parallel(int threads, int count, const std::function<void(int)>& job)
{
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int k = next++; k < count; k = next++) {
                job(k);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// The weights the search moves, in this order; `sent` has its own step.
constexpr int searched = 7;
const char* const names[searched] = {"landing", "rows", "rowtransitions", "columntransitions", "holes", "wells", "top"};
using Vector = std::vector<double>;

cpu::Weights weightsof(const Vector& v, double sent)
{
    cpu::Weights w;
    w.landing = v[0];
    w.rows = v[1];
    w.rowtransitions = v[2];
    w.columntransitions = v[3];
    w.holes = v[4];
    w.wells = v[5];
    w.top = v[6];
    w.sent = sent;
    return w;
}

void print(const char* what, const Vector& v)
{
    std::printf("%s", what);
    for (std::size_t d = 0; d < searched; ++d) {
        std::printf(" %s %.3g", names[d], v[d]);
    }
    std::printf("\n");
}

struct Plan {
    int threads = 8;
    int rounds = 30;
    int candidates = 60;
    int games = 40;             // per candidate and round
    int cap = 5000;             // rows a game counts up to
    std::size_t pieces = 13000; // enough for the cap, with room
    int checks = 400;           // new games for the rounded weights
    int kills = 400;            // kill games for each value of the sent rows
};

double meanrows(const Plan& plan, const cpu::Weights& weights, const std::vector<Deal>& games)
{
    std::vector<int> rows(games.size());
    parallel(plan.threads, static_cast<int>(games.size()), [&](int g) {
        rows[static_cast<std::size_t>(g)] = oneplayer(weights, games[static_cast<std::size_t>(g)], plan.cap);
    });
    double total = 0;
    for (const int r : rows) {
        total += r;
    }
    return total / static_cast<double>(rows.size());
}

Vector search(const Plan& plan)
{
    std::mt19937_64 random(15);
    Vector mean = {-1, 1, -1, -1, -1, -1, -1};
    Vector spread(searched, 1.0);
    for (int round = 1; round <= plan.rounds; ++round) {
        // Every candidate of a round plays the same games, new ones each round.
        const auto games = deals(round * 1000, plan.games, plan.pieces);
        std::vector<Vector> candidates(static_cast<std::size_t>(plan.candidates));
        for (Vector& candidate : candidates) {
            for (std::size_t d = 0; d < searched; ++d) {
                candidate.push_back(std::normal_distribution<double>(mean[d], spread[d])(random));
            }
        }
        const auto each = static_cast<std::size_t>(plan.games);
        std::vector<int> rows(candidates.size() * each);
        parallel(plan.threads, static_cast<int>(rows.size()), [&](int k) {
            const auto n = static_cast<std::size_t>(k);
            rows[n] = oneplayer(weightsof(candidates[n / each], 0), games[n % each], plan.cap);
        });
        std::vector<std::pair<double, std::size_t>> scores;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            double total = 0;
            for (std::size_t g = 0; g < each; ++g) {
                total += rows[c * each + g];
            }
            scores.emplace_back(total / static_cast<double>(each), c);
        }
        std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const std::size_t best = std::max<std::size_t>(2, candidates.size() / 5);
        // A little extra spread, less each round, keeps the search from settling too soon.
        const double extra = 0.5 / round;
        for (std::size_t d = 0; d < searched; ++d) {
            double sum = 0;
            for (std::size_t e = 0; e < best; ++e) {
                sum += candidates[scores[e].second][d];
            }
            mean[d] = sum / static_cast<double>(best);
            double squares = 0;
            for (std::size_t e = 0; e < best; ++e) {
                const double off = candidates[scores[e].second][d] - mean[d];
                squares += off * off;
            }
            spread[d] = std::sqrt(squares / static_cast<double>(best)) + extra;
        }
        std::printf("round %d: best %.0f, fifth %.0f, median %.0f rows a game\n", round, scores.front().first,
                    scores[best - 1].first, scores[scores.size() / 2].first);
        print("  mean  ", mean);
        print("  spread", spread);
        std::fflush(stdout);
    }
    return mean;
}

// Two significant figures.
double rounded(double value)
{
    if (value == 0) {
        return 0;
    }
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 1);
    return std::round(value / unit) * unit;
}

// Games won with `sent` against a player that gives sent rows no weight, each deal played twice,
// each side going first once.
void killwins(const Plan& plan, const Vector& others, double sent, int& wins, int& losses)
{
    const cpu::Weights players[2] = {weightsof(others, sent), weightsof(others, 0)};
    const auto games = deals(50000, plan.kills / 2, plan.pieces);
    std::vector<int> winners(games.size() * 2);
    parallel(plan.threads, static_cast<int>(winners.size()), [&](int g) {
        winners[static_cast<std::size_t>(g)] = killgame(players, games[static_cast<std::size_t>(g / 2)], g % 2);
    });
    wins = static_cast<int>(std::count(winners.begin(), winners.end(), 0));
    losses = static_cast<int>(std::count(winners.begin(), winners.end(), 1));
}

} // namespace

int main(int argc, char** argv)
{
    Plan plan;
    for (int a = 1; a < argc; ++a) {
        const std::string option = argv[a];
        if ((option == "--threads" || option == "--rounds") && a + 1 < argc) {
            (option == "--threads" ? plan.threads : plan.rounds) = std::max(1, std::atoi(argv[++a]));
        } else if (option == "--quick") {
            plan.rounds = 4;
            plan.candidates = 20;
            plan.games = 8;
            plan.checks = 40;
            plan.kills = 40;
        } else {
            std::fprintf(stderr, "usage: tune [--threads N] [--rounds N] [--quick]\n");
            return 2;
        }
    }

    std::printf("1. one-player weights: %d rounds of %d candidates, %d games each, up to %d rows a game\n", plan.rounds,
                plan.candidates, plan.games, plan.cap);
    const Vector found = search(plan);

    double largest = 0;
    for (const double v : found) {
        largest = std::max(largest, std::fabs(v));
    }
    Vector chosen;
    for (const double v : found) {
        chosen.push_back(rounded(10 * v / largest));
    }
    const auto checks = deals(60000, plan.checks, plan.pieces);
    std::printf("2. %d new games: %.0f rows a game with the search's weights, %.0f rounded, %.0f at the start\n",
                plan.checks, meanrows(plan, weightsof(found, 0), checks), meanrows(plan, weightsof(chosen, 0), checks),
                meanrows(plan, weightsof(Vector{-1, 1, -1, -1, -1, -1, -1}, 0), checks));
    print("  rounded", chosen);

    std::printf("3. rows sent in the kill game, %d games for each value against none:\n", plan.kills);
    double sent = 0;
    int most = 0;
    for (const double value : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
        int wins = 0;
        int losses = 0;
        killwins(plan, chosen, value, wins, losses);
        std::printf("  sent %2.0f: %d won, %d lost\n", value, wins, losses);
        std::fflush(stdout);
        if (wins - losses > most) {
            most = wins - losses;
            sent = value;
        }
    }

    const cpu::Weights w = weightsof(chosen, sent);
    std::printf("weights: landing %g, rows %g, rowtransitions %g, columntransitions %g, holes %g, wells %g, "
                "sent %g, top %g\n",
                w.landing, w.rows, w.rowtransitions, w.columntransitions, w.holes, w.wells, w.sent, w.top);
    return 0;
}
