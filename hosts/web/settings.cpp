// The settings dialog's side in the program: TUMBLIX.SET read, shown and changed by the same rules
// and words as tumblix-setup's, for the page to call. Each takes the settings' bytes (`size` of
// them, in a buffer of at least 34) and answers in JSON.

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/settings.h"
#include "hosts/setup/rules.h"
#include "hosts/web/keys.h"

namespace {

constexpr std::size_t filesize = 2 * sizeof(setuptype);

std::string answer; // kept until the next call, for the page to read

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The bytes as the game reads them: from the first on, as far as they go; the rest are 0.
void load(const unsigned char* bytes, int size, setuptype records[2])
{
    std::memset(records, 0, filesize);
    std::memcpy(records, bytes, std::min(filesize, static_cast<std::size_t>(std::max(size, 0))));
}

std::string described(const setuptype records[2])
{
    std::string players;
    std::string codes;
    std::string games;
    for (int player = 0; player < 2; ++player) {
        players += player == 0 ? "[{" : ",{";
        codes += player == 0 ? "[[" : ",[";
        games += player == 0 ? "[{" : ",{";
        for (int action = 0; action < setuprules::actions; ++action) {
            const pc::KeyCode key = setuprules::effectivekey(records, player, action);
            players +=
                (action == 0 ? "" : ",") + quoted(setuprules::actionnames[action]) + ":" + quoted(pc::keyname(key));
            codes += (action == 0 ? "[" : ",[") + std::to_string(key.character) + "," + std::to_string(key.code) + "]";
        }
        for (int option = 0; option < 7; ++option) {
            games += (option == 0 ? "" : ",") + quoted(setuprules::optionnames[option]) + ":" +
                     quoted(setuprules::optionword(records[player], setuprules::optionnames[option]));
        }
        players += "}";
        codes += "]";
        games += "}";
    }
    return "{\"players\":" + players + "],\"codes\":" + codes + "],\"games\":" + games + "]}";
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tumblix_describe(unsigned char* bytes, int size)
{
    setuptype records[2];
    load(bytes, size, records);
    answer = described(records);
    return answer.c_str();
}

// `command` is "key" (player, action, key name) or "set" (game, option, value), as tumblix-setup's
// words. The bytes are changed only when the change is not refused.
EMSCRIPTEN_KEEPALIVE const char* tumblix_change(unsigned char* bytes, int size, const char* command, const char* first,
                                                const char* second, const char* third)
{
    const setuprules::Change change = std::string(command) == "key" ? setuprules::keychange(first, second, third)
                                                                    : setuprules::optionchange(first, second, third);
    setuprules::Done done;
    if (change.error.empty()) {
        setuptype records[2];
        load(bytes, size, records);
        done = change.apply(records);
        std::memcpy(bytes, records, filesize);
    }
    answer = "{\"error\":" + quoted(change.error) + ",\"said\":" + quoted(done.said) + ",\"notes\":[";
    for (std::size_t i = 0; i < done.notes.size(); ++i) {
        answer += (i == 0 ? "" : ",") + quoted(done.notes[i]);
    }
    answer += "]}";
    return answer.c_str();
}

// The name the settings give the browser's key `key` ("ArrowLeft" is Left); empty for a key the
// game has no code for.
EMSCRIPTEN_KEEPALIVE const char* tumblix_keyname(unsigned char*, int, const char* key)
{
    const pc::KeyCode code = web::pckey(key, false);
    answer = "{\"name\":" + quoted(code.character != 0 || code.code != 0 ? pc::keyname(code) : "") + "}";
    return answer.c_str();
}

} // extern "C"
