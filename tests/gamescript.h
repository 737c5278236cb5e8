#pragma once
// What the scripted whole games share: the runner's script, the settings and high-score files.

#include <cstdint>
#include <string>
#include <vector>

// The settings as the game creates them.
inline const std::string defaultsettings =
    std::string("\x00\x01\x01\x00\x04\x00\x00\x00\x4B\x00\x4D\x00\x48\x00\x50\x0D\x00", 17) +
    std::string("\x00\x00\x00\x00\x04\x01\x01\x41\x00\x44\x00\x53\x00\x58\x00\x09\x00", 17);

struct Entry {
    std::string name;
    std::int32_t score;
    std::int8_t level; // as stored: the level reached counted from 1
};

inline std::string table(const std::vector<Entry>& entries)
{
    std::string bytes;
    for (const Entry& e : entries) {
        bytes += e.name;
        bytes.append(4 - e.name.size(), '\0');
        const auto score = static_cast<std::uint32_t>(e.score);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>(score >> shift & 0xFF);
        }
        bytes += static_cast<char>(e.level);
    }
    return bytes;
}

inline std::vector<Entry> defaulttable()
{
    return std::vector<Entry>(10, Entry{"TUM", 0, 0});
}

class Script {
public:
    // The main menu as first shown is dumped to menu.raw, then the game is chosen (by default the
    // first entry, the one-player game), 100 ms into the run.
    static Script game(int entry = 0)
    {
        Script s;
        s.wait(100).dump("menu.raw").times(entry, "Down").key("Enter");
        return s;
    }

    Script& key(const std::string& names)
    {
        if (!names.empty()) {
            text += "key " + names + "\n";
        }
        return *this;
    }
    Script& keys(const std::vector<std::string>& names)
    {
        std::string line;
        for (const std::string& name : names) {
            line += (line.empty() ? "" : " ") + name;
        }
        return key(line);
    }
    Script& times(int count, const std::string& name)
    {
        return keys(std::vector<std::string>(static_cast<std::size_t>(count), name));
    }
    Script& wait(int milliseconds)
    {
        text += "wait " + std::to_string(milliseconds) + "\n";
        return *this;
    }
    Script& dump(const std::string& file)
    {
        text += "dump " + file + "\n";
        return *this;
    }
    Script& state(const std::string& file)
    {
        text += "state " + file + "\n";
        return *this;
    }

    const std::string& str() const { return text; }

private:
    std::string text;
};

inline std::vector<std::string> seed(int seconds)
{
    return {"--time", std::to_string(seconds)};
}
